// /customers: the station's customer directory with a server-side search and a creation form.
import './customers.css';
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { CrmMessages } from '../../shared/CrmMessages';
import { CrmLink } from '../../shared/CrmLink';
import { CalendarIcon, CarIcon, PhoneCallIcon, SearchIcon, UserPlusIcon, UsersIcon } from '../../shared/icons';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { useSettledValue } from '../../shared/useSettledValue';
import { CustomersTable } from './CustomersTable';
import type { CustomerRow } from './customerTypes';
import { NewCustomerPanel, type NewCustomer } from './NewCustomerPanel';

export const SEARCH_PAUSE_MS = 270;

const CREATE_ERRORS = { CUSTOMER_PHONE_EXISTS: 'Клиент с этим телефоном уже существует' };

function Counter({ label, value, icon, tone }: { label: string; value: number; icon: JSX.Element; tone?: string }) {
  return (
    <div className={`sto-stat-tile ${tone ?? ''}`.trim()}>
      {icon}
      <span>{label}</span>
      <b>{value}</b>
    </div>
  );
}

export default function CustomersListPage() {
  const navigate = useNavigate();
  const [text, setText] = useState('');
  const search = useSettledValue(text, SEARCH_PAUSE_MS);
  const list = useCrmQuery<CustomerRow[]>(search === undefined ? null : `/partner/native-crm/customers?q=${encodeURIComponent(search)}`, {
    keepPrevious: true,
  });
  const customers = Array.isArray(list.data) ? list.data : [];
  const [panelOpen, setPanelOpen] = useState(false);
  const action = useCrmAction({ errors: CREATE_ERRORS, fallback: 'Ошибка создания', failed: 'Ошибка' });

  async function create(customer: NewCustomer) {
    const created = await action.run<{ id: string }>('/partner/native-crm/customers', jsonBody(customer));
    if (created) navigate(`/customers/${encodeURIComponent(created.id)}`);
  }

  const vehicles = customers.reduce((sum, c) => sum + (c.vehicles?.length ?? 0), 0);
  const appointments = customers.reduce((sum, c) => sum + (c._count?.appointments ?? 0), 0);
  const withContact = customers.filter((c) => (c.phone ?? '').trim() !== '').length;

  return (
    <main className="sto-customers-list sto-page" aria-busy={list.loading}>
      <header className="sto-page-head">
        <h1>Клиенты</h1>
        <div className="sto-page-actions">
          <CrmLink href="/partner/calendar" className="sto-btn">
            <CalendarIcon size={16} /> Создать запись
          </CrmLink>
          <button type="button" className="sto-btn sto-btn-primary" onClick={() => setPanelOpen((open) => !open)}>
            <UserPlusIcon size={16} /> Добавить клиента
          </button>
        </div>
      </header>
      <CrmMessages error={action.error || (list.error ? 'Не удалось загрузить клиентов' : '')} />
      {panelOpen ? <NewCustomerPanel saving={action.busy} onSave={create} onClose={() => setPanelOpen(false)} /> : null}
      <label className="sto-search-field">
        <SearchIcon size={16} />
        <input
          type="search"
          value={text}
          placeholder="Поиск: имя, телефон, авто, госномер"
          onChange={(event) => setText(event.target.value)}
        />
      </label>
      <div className="sto-stat-grid">
        <Counter label="Клиентов в выдаче" value={customers.length} icon={<UsersIcon size={18} />} />
        <Counter label="Автомобилей" value={vehicles} icon={<CarIcon size={18} />} tone="teal" />
        <Counter label="Записей клиентов" value={appointments} icon={<CalendarIcon size={18} />} tone="purple" />
        <Counter label="Клиентов с контактом" value={withContact} icon={<PhoneCallIcon size={18} />} />
      </div>
      <CustomersTable customers={customers} />
    </main>
  );
}
