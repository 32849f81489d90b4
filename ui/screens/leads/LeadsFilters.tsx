import { FilterXIcon, SearchIcon } from '../../shared/icons';
import { SOURCES, staffName, type BoardFilters, type StaffMember } from './leadModel';
import { CodeOptions } from '../../shared/CodeOptions';

interface Props {
  filters: BoardFilters;
  onChange: (filters: BoardFilters) => void;
  staff: StaffMember[];
  branches: { id: string; name: string }[];
  canReset: boolean;
  onReset: () => void;
}

export function LeadsFilters({ filters, onChange, staff, branches, canReset, onReset }: Props) {
  const set = (key: keyof BoardFilters) => (value: string) => onChange({ ...filters, [key]: value });
  return (
    <div className="sto-filter-bar sto-leads-filters">
      <label className="sto-search-field sto-leads-search">
        <SearchIcon size={16} />
        <input
          aria-label="Поиск заявок"
          placeholder="Поиск по клиенту, телефону, авто, описанию…"
          value={filters.q}
          onChange={(e) => set('q')(e.target.value)}
        />
      </label>
      <label>
        Источник
        <select value={filters.source} onChange={(e) => set('source')(e.target.value)}>
          <option value="">Все источники</option>
          <CodeOptions choices={SOURCES} />
        </select>
      </label>
      <label>
        Ответственный
        <select value={filters.assigneeId} onChange={(e) => set('assigneeId')(e.target.value)}>
          <option value="">Все сотрудники</option>
          {staff.map((member) => (
            <option key={member.id} value={member.id}>
              {staffName(member)}
            </option>
          ))}
        </select>
      </label>
      <label>
        Филиал
        <select value={filters.branchId} onChange={(e) => set('branchId')(e.target.value)}>
          <option value="">Все филиалы</option>
          {branches.map((branch) => (
            <option key={branch.id} value={branch.id}>
              {branch.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        Дата с
        <input type="date" value={filters.from} max={filters.to || undefined} onChange={(e) => set('from')(e.target.value)} />
      </label>
      <label>
        Дата по
        <input type="date" value={filters.to} min={filters.from || undefined} onChange={(e) => set('to')(e.target.value)} />
      </label>
      <button type="button" className="sto-btn" disabled={!canReset} onClick={onReset}>
        <FilterXIcon size={16} /> Сбросить
      </button>
    </div>
  );
}
