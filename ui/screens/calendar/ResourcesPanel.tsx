import { useState } from 'react';
import { ToolIcon, UserCogIcon } from '../../shared/icons';
import type { Resource } from './calendarMath';
import type { SaveRoutine } from './CalendarSetup';

export function ResourcesPanel({ resources, busy, save }: { resources: Resource[]; busy: boolean; save: SaveRoutine }) {
  const [name, setName] = useState('');
  const [kind, setKind] = useState<'POST' | 'MASTER'>('POST');
  return (
    <section className="sto-panel">
      <h2>Посты и мастера</h2>
      <label>
        Название <input placeholder="Пост 2 / Иван" value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <label>
        Тип{' '}
        <select value={kind} onChange={(e) => setKind(e.target.value as 'POST' | 'MASTER')}>
          <option value="POST">Рабочий пост</option>
          <option value="MASTER">Мастер</option>
        </select>
      </label>
      <button
        type="button"
        className="sto-btn"
        disabled={busy || name.trim() === ''}
        onClick={async () => {
          if (await save('/partner/native-crm/resources', { name: name.trim(), kind })) setName('');
        }}
      >
        Добавить
      </button>
      <ul className="sto-cal-resources">
        {resources.map((r) => (
          <li key={r.id}>
            {r.kind === 'POST' ? <ToolIcon size={16} /> : <UserCogIcon size={16} />} {r.name}{' '}
            <button
              type="button"
              className="sto-btn sto-btn-small"
              disabled={busy}
              onClick={() => void save(`/partner/native-crm/resources/${encodeURIComponent(r.id)}`, { active: !r.active }, 'PATCH')}
            >
              {r.active ? 'Отключить' : 'Включить'}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
