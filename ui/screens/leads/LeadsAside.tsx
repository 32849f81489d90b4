import { formatRub } from '../../shared/money';
import { formatMoscowDate, formatMoscowTime } from '../../shared/moscowTime';
import { phoneHref } from '../../shared/phone';
import { PhoneMissedIcon } from '../../shared/icons';
import { columnStats, type Lead, type MissedCall } from './leadModel';

export function LeadsAside({ visible, missedCalls }: { visible: Lead[]; missedCalls: MissedCall[] }) {
  const stats = columnStats(visible);
  const closed = stats.find((s) => s.column.id === 'CLOSED');
  const lost = visible.filter((lead) => lead.stage === 'LOST').length;
  const earned = visible.filter((lead) => lead.stage === 'WON').reduce((sum, lead) => sum + (lead.totalRub ?? 0), 0);
  return (
    <aside className="sto-leads-analytics">
      <section className="sto-panel">
        <h2>Конверсия заявок</h2>
        <p className="sto-muted">По выбранным фильтрам</p>
        {stats.map(({ column, leads, width, percent }) => (
          <div key={column.id} className="sto-leads-bar-row" title={`${leads.length} заявок`}>
            <span>{column.label}</span>
            <span className="sto-leads-bar">
              <span style={{ width: `${width * 100}%`, background: column.bar }} />
            </span>
            <span>{`${percent}%`}</span>
          </div>
        ))}
        <p className="sto-muted">Распределение по этапам, не конверсия переходов.</p>
      </section>
      <section className="sto-panel">
        <h2>Закрыто заявок</h2>
        <strong className="sto-leads-figure">{closed?.leads.length ?? 0}</strong>
        <p>{`В том числе отказов: ${lost}`}</p>
      </section>
      <section className="sto-panel">
        <h2>Начислено по нарядам</h2>
        <strong className="sto-leads-figure">{formatRub(earned)}</strong>
        <p className="sto-muted">Закрытые заявки со связанным заказ-нарядом</p>
      </section>
      <section className="sto-panel">
        <h2>
          Пропущенные обращения
          {missedCalls.length > 0 ? <span className="sto-badge red">{missedCalls.length}</span> : null}
        </h2>
        {missedCalls.length === 0 ? <p className="sto-muted">Нет пропущенных звонков без отмеченного ответа</p> : null}
        {missedCalls.map((call) => (
          <div key={call.id} className="sto-leads-missed">
            <PhoneMissedIcon size={16} />
            <div>
              <strong>{call.phone}</strong>
              <small>{`${call.name} · ${formatMoscowDate(call.occurredAt)} ${formatMoscowTime(call.occurredAt)}`}</small>
              <div>Нет отмеченного успешного исходящего звонка</div>
            </div>
            <a href={phoneHref(call.phone)}>Позвонить</a>
          </div>
        ))}
        <p className="sto-muted">Кнопка открывает телефон. Для фиксации результата укажите звонок в карточке заявки.</p>
      </section>
    </aside>
  );
}
