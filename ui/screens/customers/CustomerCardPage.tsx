// /customers/:id: one customer's file — contacts, vehicles, history, upcoming appointments and the
// link to the customer's marketplace account.
import './customers.css';
import { CrmClientAvatar } from '../../shared/CrmClientAvatar';
import { CrmMessages } from '../../shared/CrmMessages';
import { CrmLink } from '../../shared/CrmLink';
import {
  CalendarIcon,
  CarIcon,
  ClipboardIcon,
  DocumentIcon,
  MessageIcon,
  PhoneIcon,
  WalletIcon,
} from '../../shared/icons';
import { formatPhone, phoneHref } from '../../shared/phone';
import { useRouteParams } from '../../shared/useRouteParams';
import { orderSum } from './customerFormat';
import { ContactForm, VehiclesForm } from './CustomerForms';
import { CustomerLinkPanel } from './CustomerLinkPanel';
import { CustomerOverview } from './CustomerOverview';
import type { CustomerCard } from './customerTypes';
import { AttachAppointment, CustomerVisits } from './CustomerVisits';
import { useCustomerCard } from './useCustomerCard';
import { formatRub } from '../../shared/money';
import { formatMoscowShortDate } from '../../shared/moscowTime';

function Hero({ customer }: { customer: CustomerCard }) {
  const lastDone = customer.appointments.find((a) => a.status === 'DONE');
  const total = customer.appointments.reduce((sum, a) => sum + (a.workOrder ? orderSum(a.workOrder) : 0), 0);
  const href = phoneHref(customer.phone);
  const figures = [
    { label: 'Автомобили', value: String(customer.vehicles.length), note: 'В карточке СТО', icon: <CarIcon size={18} /> },
    {
      label: 'Последний визит',
      value: lastDone ? formatMoscowShortDate(lastDone.startsAt) : '—',
      note: `${customer.appointments.length} записей в истории`,
      icon: <CalendarIcon size={18} />,
    },
    { label: 'Сумма нарядов', value: formatRub(total), note: 'По связанным нарядам', icon: <WalletIcon size={18} /> },
    {
      label: 'Обращения',
      value: String(customer.appointments.length),
      note: 'В учёте СТО',
      icon: <ClipboardIcon size={18} />,
    },
  ];
  return (
    <section className="sto-panel sto-customer-hero">
      <CrmClientAvatar name={customer.name} avatarPath={customer.avatarPath} size={90} />
      <div>
        <h1>{customer.name}</h1>
        <div className="sto-customer-tags">
          <span className="sto-pill">{customer.marketplaceUserId ? 'Клиент приложения' : 'Клиент СТО'}</span>
          <span className="sto-muted">{customer.vehicles.length > 0 ? 'Автовладелец' : 'Без автомобиля'}</span>
        </div>
        {customer.phone && href ? (
          <a href={href}>
            <PhoneIcon size={16} /> {formatPhone(customer.phone)}
          </a>
        ) : (
          <span className="sto-muted">Телефон не указан</span>
        )}
      </div>
      <div className="sto-customer-figures">
        {figures.map((f) => (
          <div key={f.label} className="sto-customer-figure">
            {f.icon}
            <span>{f.label}</span>
            <b>{f.value}</b>
            <small>{f.note}</small>
          </div>
        ))}
      </div>
    </section>
  );
}

const TABS: [string, string][] = [
  ['Обзор', 'sto-client-overview'],
  ['Автомобили', 'sto-client-cars'],
  ['История визитов', 'sto-client-visits'],
  ['Заказ-наряды', 'sto-client-orders'],
  ['Контакты', 'sto-client-contact'],
  ['Напоминания', 'sto-client-reminders'],
  ['Привязка приложения', 'sto-client-link'],
];

export default function CustomerCardPage() {
  const { id = '' } = useRouteParams<'id'>();
  const card = useCustomerCard(id);
  const { customer, busy } = card;
  return (
    <main className="sto-customer-detail sto-customer-ref sto-page">
      <CrmLink href="/customers">← К списку клиентов</CrmLink>
      <CrmMessages error={card.error} notice={card.notice} />
      {!customer ? (
        <p className="sto-muted">Загружаем…</p>
      ) : (
        <>
          <div className="sto-toolbar sto-customer-top-actions">
            {customer.phone && phoneHref(customer.phone) ? (
              <a href={phoneHref(customer.phone)} className="sto-btn sto-btn-green">
                <PhoneIcon size={16} /> Позвонить
              </a>
            ) : null}
            <CrmLink href="/messages" className="sto-btn">
              <MessageIcon size={16} /> Сообщения
            </CrmLink>
            <CrmLink href="/partner/calendar" className="sto-btn">
              <CalendarIcon size={16} /> Создать запись
            </CrmLink>
            <CrmLink href="/orders" className="sto-btn sto-btn-green">
              <DocumentIcon size={16} /> Новый заказ-наряд
            </CrmLink>
          </div>
          <Hero customer={customer} />
          <nav className="sto-tabs sto-customer-ref-tabs" aria-label="Разделы клиента">
            {TABS.map(([label, anchor]) => (
              <a key={anchor} href={`#${anchor}`}>
                {label}
                {anchor === 'sto-client-cars' ? <b> {customer.vehicles.length}</b> : null}
              </a>
            ))}
          </nav>
          <CustomerOverview customer={customer} now={Date.now()} />
          <ContactForm customer={customer} busy={busy} save={card.save} />
          <VehiclesForm customer={customer} busy={busy} save={card.save} />
          <CustomerLinkPanel
            customer={customer}
            audit={card.audit}
            busy={busy}
            save={card.save}
            act={card.act}
            setNotice={card.setNotice}
          />
          <CustomerVisits customer={customer} />
          <AttachAppointment customer={customer} unlinked={card.unlinked} busy={busy} save={card.save} />
        </>
      )}
    </main>
  );
}
