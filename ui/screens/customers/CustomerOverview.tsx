// The card's overview: vehicles, recent interactions and work orders; the side column with the
// customer's facts and upcoming appointments.
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmLink } from '../../shared/CrmLink';
import { CalendarIcon, ChevronRightIcon, ClockIcon, PlusIcon } from '../../shared/icons';
import { formatPhone } from '../../shared/phone';
import { orderStatusLabel, orderSum, recordsCount, upcoming } from './customerFormat';
import type { CustomerAppointment, CustomerCard } from './customerTypes';
import { formatRub } from '../../shared/money';
import { formatMoscowMediumDateTime } from '../../shared/moscowTime';

function VehiclesOverview({ customer }: { customer: CustomerCard }) {
  return (
    <section className="sto-panel">
      <header className="sto-panel-head">
        <h2>Автомобили клиента</h2>
        <a href="#sto-client-cars">
          <PlusIcon size={16} /> Добавить автомобиль
        </a>
      </header>
      {customer.vehicles.length === 0 ? (
        <p className="sto-muted">Автомобилей пока нет — добавьте первый ниже.</p>
      ) : (
        customer.vehicles.map((vehicle) => {
          const visits = customer.appointments.filter((a) => a.vehicleId === vehicle.id);
          const last = visits[0];
          return (
            <div key={vehicle.id} className="sto-client-car-row">
              <CrmCarPhoto imagePath={vehicle.imagePath} alt={vehicle.label} variant="hero" />
              <div>
                <b>{vehicle.label}</b>
                <small>
                  {vehicle.plate || 'Номер не указан'}
                  {vehicle.vin ? ` · VIN ${vehicle.vin}` : ''}
                </small>
                <small>Последний визит {last ? formatMoscowMediumDateTime(last.startsAt) : 'Не было'}</small>
              </div>
              <div className="sto-client-car-history">
                <span>История обслуживания</span>
                <b>{recordsCount(visits.length)}</b>
                <small>{last?.workLabel || 'Работы пока не записаны'}</small>
              </div>
              <a href="#sto-client-cars" aria-label={`Редактировать ${vehicle.label}`}>
                <ChevronRightIcon size={18} />
              </a>
            </div>
          );
        })
      )}
    </section>
  );
}

function Interactions({ appointments }: { appointments: CustomerAppointment[] }) {
  return (
    <section className="sto-panel">
      <header className="sto-panel-head">
        <h2>История взаимодействий</h2>
        <a href="#sto-client-visits">Все события →</a>
      </header>
      {appointments.length === 0 ? (
        <p className="sto-muted">Истории взаимодействий пока нет.</p>
      ) : (
        <ul className="sto-timeline">
          {appointments.slice(0, 5).map((a) => (
            <li key={a.id}>
              <CalendarIcon size={16} />
              <div>
                <b>{a.status === 'DONE' ? 'Посещение СТО' : 'Запись в календаре'}</b>
                <small>
                  {a.workLabel ?? ''} · {a.carLabel || 'Автомобиль не указан'}
                </small>
              </div>
              <time>{formatMoscowMediumDateTime(a.startsAt)}</time>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function LastOrders({ appointments }: { appointments: CustomerAppointment[] }) {
  const withOrders = appointments.filter((a) => a.workOrder).slice(0, 6);
  return (
    <section className="sto-panel" id="sto-client-orders">
      <header className="sto-panel-head">
        <h2>Последние заказ-наряды</h2>
        <CrmLink href="/orders">Все наряды →</CrmLink>
      </header>
      <div className="sto-table-wrap">
        <table className="sto-data-table">
          <thead>
            <tr>
              <th>№</th>
              <th>Авто</th>
              <th>Сумма</th>
              <th>Статус</th>
            </tr>
          </thead>
          <tbody>
            {withOrders.length === 0 ? (
              <tr>
                <td colSpan={4} className="sto-table-empty">
                  Пока нет заказ-нарядов
                </td>
              </tr>
            ) : (
              withOrders.map((a) => {
                const order = a.workOrder!;
                return (
                  <tr key={order.id}>
                    <td>
                      <CrmLink href={`/orders/${encodeURIComponent(order.id)}`}>{order.number}</CrmLink>
                    </td>
                    <td>{a.carLabel || '—'}</td>
                    <td>{formatRub(orderSum(order))}</td>
                    <td>{orderStatusLabel(order.status)}</td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
    </section>
  );
}

function SideColumn({ customer, now }: { customer: CustomerCard; now: number }) {
  const app = Boolean(customer.marketplaceUserId);
  const first = customer.appointments[customer.appointments.length - 1];
  const next = upcoming(customer.appointments, now);
  return (
    <aside className="sto-customer-side">
      <section className="sto-panel">
        <header className="sto-panel-head">
          <h2>Информация о клиенте</h2>
          <a href="#sto-client-contact">Редактировать</a>
        </header>
        <dl className="sto-facts">
          <dt>Тип клиента</dt>
          <dd>{app ? 'Из приложения' : 'Клиент СТО'}</dd>
          <dt>Телефон</dt>
          <dd>{customer.phone ? formatPhone(customer.phone) : 'Не указан'}</dd>
          <dt>Дата первого визита</dt>
          <dd>{first ? formatMoscowMediumDateTime(first.startsAt) : 'Не было'}</dd>
          <dt>Источник</dt>
          <dd>{app ? 'КАЛДЕРОВИН' : 'Запись в СТО'}</dd>
          <dt>Контактный канал</dt>
          <dd>Не указан</dd>
          <dt>Примечания</dt>
          <dd>{customer.notes || 'Нет заметок'}</dd>
        </dl>
      </section>
      <section className="sto-panel" id="sto-client-reminders">
        <header className="sto-panel-head">
          <h2>Ближайшие записи</h2>
          <CrmLink href="/partner/calendar">Календарь →</CrmLink>
        </header>
        {next.length === 0 ? (
          <p className="sto-muted">Предстоящих записей нет.</p>
        ) : (
          <ul className="sto-timeline">
            {next.map((a) => (
              <li key={a.id}>
                <ClockIcon size={16} />
                <div>
                  <b>{a.workLabel}</b>
                  <small>{a.carLabel || 'Авто не указано'}</small>
                </div>
                <time>{formatMoscowMediumDateTime(a.startsAt)}</time>
              </li>
            ))}
          </ul>
        )}
      </section>
    </aside>
  );
}

export function CustomerOverview({ customer, now }: { customer: CustomerCard; now: number }) {
  return (
    <div className="sto-customer-overview" id="sto-client-overview">
      <div className="sto-customer-main">
        <VehiclesOverview customer={customer} />
        <Interactions appointments={customer.appointments} />
        <LastOrders appointments={customer.appointments} />
      </div>
      <SideColumn customer={customer} now={now} />
    </div>
  );
}
