import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmLink } from '../../shared/CrmLink';
import { CarIcon, ShieldCheckIcon } from '../../shared/icons';
import type { WorkOrder } from './types';
import { formatMoscowDateTimeSeconds, formatMoscowMediumDateTime } from '../../shared/moscowTime';

const PROPOSAL: Record<string, [string, string]> = {
  PENDING: ['Ожидается подтверждение клиента', 'amber'],
  APPROVED: ['Клиент подтвердил запись', 'green'],
  DECLINED: ['Клиент отклонил запись', 'gray'],
  WITHDRAWN: ['Предложение отозвано после отвязки', 'gray'],
};

export function ClientAndVehicle({ order }: { order: WorkOrder }) {
  const a = order.appointment;
  return (
    <section className="sto-panel">
      <h2>
        <CarIcon size={20} /> Клиент и автомобиль
      </h2>
      <CrmCarPhoto variant="hero" imagePath={a?.imagePath} alt={a?.carLabel || 'Автомобиль'} />
      <p>
        <strong>{a?.clientName}</strong> · {a?.carLabel || 'Автомобиль не указан'}
        {a?.customerId ? (
          <>
            {' · '}
            <CrmLink href={`/customers/${encodeURIComponent(a.customerId)}`}>Карточка и история клиента →</CrmLink>
          </>
        ) : null}
      </p>
      <p>
        {a?.workLabel || 'Ремонт'} · {formatMoscowMediumDateTime(a?.startsAt)}
      </p>
      {a?.phone ? (
        <p>
          <CrmLink href={`tel:${a.phone}`}>{a.phone}</CrmLink>
        </p>
      ) : null}
    </section>
  );
}

export function ServiceBook({ order }: { order: WorkOrder }) {
  const proposal = order.bookProposal;
  const [label, tone] = proposal ? (PROPOSAL[proposal.status] ?? [proposal.status, '']) : ['', ''];
  return (
    <section className="sto-panel">
      <h2>
        <ShieldCheckIcon size={20} /> Согласование сервисной книжки
      </h2>
      {proposal ? (
        <>
          <p>
            Статус клиента: <span className={`sto-tone ${tone}`.trim()}>{label}</span>
          </p>
          {proposal.resolvedAt ? <p>Решение: {formatMoscowDateTimeSeconds(proposal.resolvedAt)}</p> : null}
        </>
      ) : order.status === 'CLOSED' ? (
        <p>Предложение не создано: клиент и автомобиль могли быть не привязаны к аккаунту на момент закрытия наряда.</p>
      ) : (
        <p>После закрытия наряда связанный клиент сможет подтвердить запись в своей сервисной книжке.</p>
      )}
      <small className="sto-muted">
        Запись добавляется в личную сервисную книжку только после решения клиента. СТО не может подтвердить её вместо клиента.
      </small>
    </section>
  );
}
