// "Сотрудники": who was invited, whether they joined, and switching one off.
import { jsonBody } from '../../shared/useCrm';
import type { ManageChange } from './StaffManagePage';

export interface Employee {
  id: string;
  phone: string;
  role: string;
  active: boolean;
  user: { name: string } | null;
  master: { name: string } | null;
}

interface EmployeesPanelProps {
  employees: Employee[];
  busy: boolean;
  change: ManageChange;
}

export function EmployeesPanel({ employees, busy, change }: EmployeesPanelProps) {
  return (
    <section className="sto-staff-block">
      <h2>Сотрудники</h2>
      {employees.length === 0 ? <p>Сотрудников пока нет.</p> : null}
      <ul className="sto-staff-people">
        {employees.map((employee) => (
          <li key={employee.id}>
            <div>
              <strong>
                {employee.user?.name || employee.phone} · {employee.role === 'MECHANIC' ? 'Мастер' : 'Диспетчер'}
              </strong>
              <small>
                {employee.master?.name || employee.phone} · {employee.active ? 'Активен' : 'Не активирован'}
              </small>
            </div>
            <button
              type="button"
              className="sto-btn sto-btn-small sto-btn-danger"
              disabled={!employee.active || busy}
              onClick={() =>
                void change(`/partner/native-crm/staff/${encodeURIComponent(employee.id)}`, jsonBody({ active: false }, 'PATCH'), 'Сохранено')
              }
            >
              Отключить
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
