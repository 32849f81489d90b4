// A kind's form: its fields in order, required ones marked, selects from the loaded sources.
import type { KindInfo } from './registerKinds';
import { sourceOptions, type OptionLists } from './registerOptions';

interface Props {
  info: KindInfo;
  values: Record<string, string>;
  lists: OptionLists;
  onChange: (key: string, value: string) => void;
}

export function RegisterForm({ info, values, lists, onChange }: Props) {
  return (
    <div className="sto-fields-grid">
      {info.fields.map((field) => {
        const label = field.optional ? field.label : `${field.label} *`;
        const value = values[field.key] ?? '';
        if (field.type === 'select') {
          const options = field.options ? field.options.map(([v, l]) => [v, l] as [string, string]) : sourceOptions(field.source ?? 'orders', lists);
          return (
            <label key={field.key} className="sto-field">
              {label}
              <select value={value} onChange={(e) => onChange(field.key, e.target.value)}>
                <option value="">Выберите…</option>
                {options.map(([v, l]) => (
                  <option key={v} value={v}>{l}</option>
                ))}
              </select>
            </label>
          );
        }
        return (
          <label key={field.key} className="sto-field">
            {label}
            <input type={field.type === 'number' ? 'number' : 'text'} min={field.type === 'number' ? 0 : undefined} value={value}
              onChange={(e) => onChange(field.key, e.target.value)} />
          </label>
        );
      })}
    </div>
  );
}
