// The service icon picker: the current icon with its label, and a grid of all keys to choose from.
import { useState } from 'react';
import { SERVICE_ICONS, serviceIcon } from './serviceIcons';

export function IconPicker({ value, onChange }: { value: string; onChange: (key: string) => void }) {
  const [open, setOpen] = useState(false);
  const current = serviceIcon(value);
  const Glyph = current.glyph;
  return (
    <div className="admin-icon-picker">
      <button type="button" className="admin-icon-current" aria-expanded={open} onClick={() => setOpen((shown) => !shown)}>
        <Glyph size={22} />
        <span>
          <small>Иконка услуги</small>
          <b>{current.label}</b>
        </span>
      </button>
      {open ? (
        <div className="admin-icon-grid" role="listbox" aria-label="Иконка услуги">
          {SERVICE_ICONS.map((icon) => {
            const Choice = icon.glyph;
            const selected = icon.key === current.key;
            return (
              <button
                key={icon.key}
                type="button"
                role="option"
                aria-selected={selected}
                className={selected ? 'selected' : undefined}
                onClick={() => {
                  onChange(icon.key);
                  setOpen(false);
                }}
              >
                <Choice size={20} />
                <span>{icon.label}</span>
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
