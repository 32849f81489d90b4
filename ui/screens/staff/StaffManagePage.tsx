// "Сотрудники и графики мастеров": invitations, employees, the masters' shifts and days off. Loaded at
// mount and after each change.
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import type { CrmFetchOptions } from '../../core';
import { useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { EmployeesPanel, type Employee } from './EmployeesPanel';
import { InvitePanel } from './InvitePanel';
import { ShiftsPanel, type Schedules } from './ShiftsPanel';
import './staff.css';

const NO_ACCESS = 'Нет доступа к управлению сотрудниками';
const CHANGE_ERRORS = {
  FUTURE_BOOKINGS: 'У мастера уже есть записи в это время. Сначала перенесите их.',
  MASTER_NOT_FOUND: 'Выберите существующего мастера из списка.',
  STAFF_LIMIT: 'Достигнут предел сотрудников.',
};

/** One change of the screen: its answer, or undefined when it was refused or failed. */
export type ManageChange = <T>(path: string, options: CrmFetchOptions, success?: string) => Promise<T | undefined>;

export default function StaffManagePage() {
  const schedules = useCrmQuery<Schedules>('/partner/native-crm/master-schedules', { refusal: () => NO_ACCESS, fallback: NO_ACCESS });
  const staff = useCrmQuery<Employee[]>('/partner/native-crm/staff', { refusal: () => NO_ACCESS, fallback: NO_ACCESS });
  const action = useCrmAction({ errors: CHANGE_ERRORS });
  const loaded = schedules.data && staff.data;

  const change: ManageChange = async <T,>(path: string, options: CrmFetchOptions, success?: string) => {
    const answer = await action.run<T>(path, options, success);
    if (answer !== undefined) {
      schedules.reload();
      staff.reload();
    }
    return answer;
  };

  return (
    <main className="sto-staff sto-staff-manage">
      <nav className="sto-staff-nav">
        <CrmLink href="/">CRM</CrmLink>
        <CrmLink href="/partner/calendar">Календарь</CrmLink>
        <CrmLink href="/orders">Заказ-наряды</CrmLink>
      </nav>
      <header className="sto-staff-head">
        <div>
          <h1>Сотрудники и графики мастеров</h1>
          <p className="sto-staff-sub">
            Владелец приглашает сотрудников. Мастер видит только свои работы, диспетчер управляет назначениями и статусами без
            доступа к финансовым настройкам.
          </p>
        </div>
        <CrmLink href="/payroll">Начисление зарплат мастерам →</CrmLink>
      </header>
      <CrmMessages error={action.error || schedules.error || staff.error} notice={action.notice} />
      {loaded ? (
        <>
          <InvitePanel masters={schedules.data!.masters} busy={action.busy} change={change} />
          <EmployeesPanel employees={staff.data!} busy={action.busy} change={change} />
          <ShiftsPanel schedules={schedules.data!} busy={action.busy} change={change} />
        </>
      ) : null}
    </main>
  );
}
