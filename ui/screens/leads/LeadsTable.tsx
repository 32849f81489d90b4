import { formatRub } from '../../shared/money';
import { formatMoscowDate, formatMoscowTime } from '../../shared/moscowTime';
import { ChevronRightIcon } from '../../shared/icons';
import { ownerName, sourceLabel, stageInfo, type Lead, type StaffMember } from './leadModel';

export function LeadsTable({ leads, staff, onOpen }: { leads: Lead[]; staff: StaffMember[]; onOpen: (id: string) => void }) {
  return (
    <div className="sto-table-wrap">
      <table className="sto-data-table sto-leads-table">
        <thead>
          <tr>
            <th>№</th>
            <th>Дата</th>
            <th>Клиент</th>
            <th>Авто</th>
            <th>Описание</th>
            <th>Дата записи</th>
            <th>Источник</th>
            <th>Статус</th>
            <th>Сумма, ₽</th>
            <th>Ответственный</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {leads.length === 0 ? (
            <tr>
              <td colSpan={11}>Заявок по выбранным фильтрам нет</td>
            </tr>
          ) : null}
          {leads.map((lead) => {
            const stage = stageInfo(lead.stage);
            return (
              <tr key={lead.id}>
                <td>
                  <button type="button" className="sto-link-button" onClick={() => onOpen(lead.id)}>
                    {lead.id.slice(0, 8)}
                  </button>
                </td>
                <td>{formatMoscowDate(lead.createdAt)}</td>
                <td>
                  <button type="button" className="sto-link-button" onClick={() => onOpen(lead.id)}>
                    {lead.name}
                  </button>
                </td>
                <td>{lead.carLabel || '—'}</td>
                <td title={lead.subject}>{lead.subject}</td>
                <td>
                  {lead.appointmentStartsAt
                    ? `${formatMoscowDate(lead.appointmentStartsAt)} ${formatMoscowTime(lead.appointmentStartsAt)}`
                    : '—'}
                </td>
                <td>{sourceLabel(lead.source)}</td>
                <td>
                  <span className={`sto-pill ${stage.tone}`}>{stage.label}</span>
                </td>
                <td>{lead.totalRub == null ? '—' : formatRub(lead.totalRub)}</td>
                <td>{ownerName(lead, staff)}</td>
                <td>
                  <button type="button" className="sto-btn sto-btn-icon" aria-label={`Открыть ${lead.name}`} onClick={() => onOpen(lead.id)}>
                    <ChevronRightIcon size={16} />
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
