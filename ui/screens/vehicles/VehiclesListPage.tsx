// /vehicles: every vehicle of every customer of the station, searched on screen.
import './vehicles.css';
import { useMemo, useState } from 'react';
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmMessages } from '../../shared/CrmMessages';
import { CrmLink } from '../../shared/CrmLink';
import { CarIcon, ChevronRightIcon, PlusIcon, SearchIcon, UsersIcon } from '../../shared/icons';
import { formatPhone, phoneHref } from '../../shared/phone';
import { useCrmQuery } from '../../shared/useCrm';
import { WindowedTbody } from '../../shared/WindowedTbody';
import type { ListCustomer, VehicleRow } from './vehicleTypes';

export function vehicleRows(customers: ListCustomer[]): VehicleRow[] {
  return customers.flatMap((customer) =>
    (customer.vehicles ?? []).map((vehicle) => ({
      id: vehicle.id,
      label: vehicle.label,
      plate: vehicle.plate ?? null,
      vin: vehicle.vin ?? null,
      imagePath: vehicle.imagePath ?? null,
      ownerId: customer.id,
      ownerName: customer.name,
      ownerPhone: customer.phone ?? null,
    })),
  );
}

/** Label, plate, owner and VIN joined by single spaces, missing ones left out, lower-cased. */
export function searchText(row: VehicleRow): string {
  return [row.label, row.plate, row.ownerName, row.vin].filter(Boolean).join(' ').toLowerCase();
}

export default function VehiclesListPage() {
  const { data, error, loading } = useCrmQuery<ListCustomer[]>('/partner/native-crm/customers');
  const [query, setQuery] = useState('');
  const rows = useMemo(() => vehicleRows(Array.isArray(data) ? data : []), [data]);
  const owners = useMemo(
    () => (Array.isArray(data) ? data.filter((c) => (c.vehicles ?? []).length > 0).length : 0),
    [data],
  );
  const needle = query.toLowerCase();
  const shown = rows.filter((row) => searchText(row).includes(needle));
  return (
    <main className="sto-vehicles-list sto-page">
      <header className="sto-page-head">
        <div>
          <h1>Автомобили клиентов</h1>
          <p className="sto-muted">Единый справочник автомобилей, привязанных к клиентам вашего СТО</p>
        </div>
        <div className="sto-page-actions">
          <CrmLink href="/parts-catalog" className="sto-btn">
            <CarIcon size={16} /> Каталог автомобилей
          </CrmLink>
          <CrmLink href="/customers" className="sto-btn sto-btn-primary">
            <PlusIcon size={16} /> Добавить через клиента
          </CrmLink>
        </div>
      </header>
      <CrmMessages error={error ? 'Не удалось открыть справочник автомобилей' : ''} />
      <div className="sto-stat-grid">
        <div className="sto-stat-tile">
          <CarIcon size={18} />
          <span>Автомобилей в справочнике</span>
          <b>{rows.length}</b>
        </div>
        <div className="sto-stat-tile teal">
          <UsersIcon size={18} />
          <span>Владельцев</span>
          <b>{owners}</b>
        </div>
      </div>
      <label className="sto-search-field">
        <SearchIcon size={16} />
        <input
          type="search"
          aria-label="Поиск автомобилей"
          placeholder="Марка, модель, госномер или владелец"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
      </label>
      <section className="sto-panel">
        <h2>
          <CarIcon size={18} /> Все автомобили
        </h2>
        <div className="sto-table-wrap">
          <table className="sto-data-table">
            <thead>
              <tr>
                <th>Автомобиль</th>
                <th>Госномер</th>
                <th>Владелец</th>
                <th>Контакт</th>
                <th aria-label="Открыть" />
              </tr>
            </thead>
            <WindowedTbody
              items={shown}
              columns={5}
              empty={
                <tr>
                  <td colSpan={5} className="sto-table-empty">
                    {loading && !data
                      ? 'Загрузка автомобилей…'
                      : 'Автомобили не найдены. Добавьте автомобиль в карточке клиента.'}
                  </td>
                </tr>
              }
              renderRow={(row) => {
                const href = `/vehicles/${encodeURIComponent(row.id)}`;
                const tel = phoneHref(row.ownerPhone);
                return (
                  <tr key={row.id}>
                    <td>
                      <CrmLink href={href} className="sto-vehicle-cell">
                        <CrmCarPhoto imagePath={row.imagePath} alt={row.label} variant="list" />
                        <b>{row.label}</b>
                      </CrmLink>
                    </td>
                    <td>{row.plate ? <span className="sto-plate">{row.plate}</span> : '—'}</td>
                    <td>
                      <CrmLink href={`/customers/${encodeURIComponent(row.ownerId)}`}>{row.ownerName}</CrmLink>
                    </td>
                    <td>{row.ownerPhone && tel ? <a href={tel}>{formatPhone(row.ownerPhone)}</a> : '—'}</td>
                    <td>
                      <CrmLink href={href} aria-label={`Открыть ${row.label}`}>
                        <ChevronRightIcon size={18} />
                      </CrmLink>
                    </td>
                  </tr>
                );
              }}
            />
          </table>
        </div>
        <p className="sto-muted">
          Нажмите на автомобиль, чтобы открыть карточку с VIN, регламентами ТО, рекомендациями, историей работ,
          документами и фотографиями.
        </p>
      </section>
    </main>
  );
}
