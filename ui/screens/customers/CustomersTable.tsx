// The directory table "Справочник клиентов".
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmClientAvatar } from '../../shared/CrmClientAvatar';
import { CrmLink } from '../../shared/CrmLink';
import { ChevronRightIcon, UsersIcon } from '../../shared/icons';
import { formatPhone, phoneHref } from '../../shared/phone';
import { WindowedTbody } from '../../shared/WindowedTbody';
import type { CustomerRow, CustomerVehicle } from './customerTypes';

const NOTES_SHOWN = 68;

export function vehicleText(vehicle: CustomerVehicle): string {
  return vehicle.plate ? `${vehicle.label} · ${vehicle.plate}` : vehicle.label;
}

function cardHref(id: string): string {
  return `/customers/${encodeURIComponent(id)}`;
}

function VehiclesCell({ vehicles }: { vehicles: CustomerVehicle[] }) {
  if (vehicles.length === 0) return <span className="sto-muted">Не добавлен</span>;
  const first = vehicles[0];
  return (
    <span className="sto-customer-cars">
      <CrmCarPhoto imagePath={first.imagePath} alt={first.label} variant="compact" />
      <span>
        {vehicles.slice(0, 2).map(vehicleText).join('; ')}
        {vehicles.length > 2 ? <small className="sto-muted"> +{vehicles.length - 2}</small> : null}
      </span>
    </span>
  );
}

export function CustomersTable({ customers }: { customers: CustomerRow[] }) {
  return (
    <section className="sto-panel">
      <h2>
        <UsersIcon size={18} /> Справочник клиентов
      </h2>
      <div className="sto-table-wrap">
        <table className="sto-data-table">
          <thead>
            <tr>
              <th>Клиент</th>
              <th>Телефон</th>
              <th>Автомобили</th>
              <th>Записей</th>
              <th>Источник</th>
              <th aria-label="Открыть" />
            </tr>
          </thead>
          <WindowedTbody
            items={customers}
            columns={6}
            empty={
              <tr>
                <td colSpan={6} className="sto-table-empty">
                  Клиенты не найдены. Можно добавить нового клиента.
                </td>
              </tr>
            }
            renderRow={(customer) => {
              const href = phoneHref(customer.phone);
              const notes = customer.notes ?? '';
              return (
                <tr key={customer.id}>
                  <td>
                    <CrmLink href={cardHref(customer.id)} className="sto-person-cell">
                      <CrmClientAvatar name={customer.name} avatarPath={customer.avatarPath} size={40} />
                      <span>
                        <b>{customer.name}</b>
                        {notes ? (
                          <small title={notes}>{Array.from(notes).slice(0, NOTES_SHOWN).join('')}</small>
                        ) : null}
                      </span>
                    </CrmLink>
                  </td>
                  <td>{customer.phone && href ? <a href={href}>{formatPhone(customer.phone)}</a> : '—'}</td>
                  <td>
                    <VehiclesCell vehicles={customer.vehicles ?? []} />
                  </td>
                  <td>{customer._count?.appointments ?? 0}</td>
                  <td>
                    {customer.marketplaceUserId ? (
                      <span className="sto-pill teal">КАЛДЕРОВИН</span>
                    ) : (
                      <span className="sto-pill">СТО</span>
                    )}
                  </td>
                  <td>
                    <CrmLink href={cardHref(customer.id)} aria-label={`Открыть ${customer.name}`}>
                      <ChevronRightIcon size={18} />
                    </CrmLink>
                  </td>
                </tr>
              );
            }}
          />
        </table>
      </div>
      <p className="sto-muted">Показаны только клиенты вашего СТО. Поиск выполняется на сервере.</p>
    </section>
  );
}
