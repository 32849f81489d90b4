import { CrmLink } from '../../shared/CrmLink';
import { formatMoscowDateTimeSeconds } from '../../shared/moscowTime';
import { formatPhone, phoneHref } from '../../shared/phone';
import { leadHistory, type Call } from './callJournal';

export function CallCard({ call, calls }: { call: Call | undefined; calls: Call[] }) {
  if (!call) {
    return (
      <section className="sto-panel sto-telephony-card" aria-label="Карточка звонка">
        <h2>Карточка звонка</h2>
        <p className="sto-muted">Выберите звонок в журнале</p>
      </section>
    );
  }
  const { lead } = call;
  const leadId = encodeURIComponent(lead.id);
  return (
    <section className="sto-panel sto-telephony-card" aria-label="Карточка звонка">
      <h2>Карточка звонка</h2>
      <p>
        <strong>{lead.name}</strong>
      </p>
      <p>{lead.phone ? formatPhone(lead.phone) : 'Телефон отсутствует'}</p>
      <p>{lead.carLabel || 'Автомобиль не указан'}</p>
      <p>{call.notes || 'Комментариев нет'}</p>
      <p>
        Запись: {call.hasRecordingReference ? 'Есть ссылка в АТС, воспроизведение не подключено' : 'Нет'}
      </p>
      <div className="sto-telephony-links">
        {lead.phone ? <a href={phoneHref(lead.phone)}>Перезвонить через телефон</a> : null}
        <CrmLink href={`/leads?leadId=${leadId}`}>Открыть заявку</CrmLink>
        <CrmLink href={`/partner/calendar?leadId=${leadId}`}>Записать в календарь</CrmLink>
        {lead.customerId ? <CrmLink href={`/customers/${encodeURIComponent(lead.customerId)}`}>Клиент</CrmLink> : null}
      </div>
      <h3>История обращений</h3>
      <ul className="sto-telephony-history">
        {leadHistory(calls, lead.id).map((item) => (
          <li key={item.id}>
            {formatMoscowDateTimeSeconds(item.occurredAt)} · {item.outcome} · {item.durationSeconds ?? '—'} с
          </li>
        ))}
      </ul>
    </section>
  );
}
