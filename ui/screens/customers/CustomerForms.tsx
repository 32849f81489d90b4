// The card's forms: contact data, the customer's vehicles and a new vehicle.
import { useEffect, useState } from 'react';
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CarIcon, ContactCardIcon, SaveIcon } from '../../shared/icons';
import type { CustomerCard, CustomerVehicle } from './customerTypes';
import type { SaveOptions } from './useCustomerCard';

type Save = (path: string, options?: SaveOptions) => Promise<boolean>;

export function ContactForm({ customer, busy, save }: { customer: CustomerCard; busy: boolean; save: Save }) {
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [notes, setNotes] = useState('');
  useEffect(() => {
    setName(customer.name ?? '');
    setPhone(customer.phone ?? '');
    setNotes(customer.notes ?? '');
  }, [customer]);
  return (
    <section className="sto-panel" id="sto-client-contact">
      <h2>
        <ContactCardIcon size={18} /> Контактные данные
      </h2>
      {customer.marketplaceUserId ? (
        <p className="sto-muted">Клиент пришёл через маркетплейс. Его личный телефон не импортируется автоматически.</p>
      ) : null}
      <div className="sto-fields-grid">
        <label>
          Имя
          <input value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        <label>
          Телефон
          <input value={phone} onChange={(event) => setPhone(event.target.value)} />
        </label>
        <label>
          Заметки
          <textarea value={notes} onChange={(event) => setNotes(event.target.value)} />
        </label>
      </div>
      <button
        type="button"
        className="sto-btn sto-btn-primary"
        disabled={busy || name.trim().length < 2}
        onClick={() =>
          void save(`/partner/native-crm/customers/${encodeURIComponent(customer.id)}`, {
            method: 'PATCH',
            body: { name, phone, notes },
          })
        }
      >
        <SaveIcon size={16} /> Сохранить данные
      </button>
    </section>
  );
}

function VehicleRow({ vehicle, busy, save }: { vehicle: CustomerVehicle; busy: boolean; save: Save }) {
  const [label, setLabel] = useState('');
  const [plate, setPlate] = useState('');
  const [vin, setVin] = useState('');
  useEffect(() => {
    setLabel(vehicle.label ?? '');
    setPlate(vehicle.plate ?? '');
    setVin(vehicle.vin ?? '');
  }, [vehicle]);
  return (
    <div className="sto-client-car-edit">
      <CrmCarPhoto imagePath={vehicle.imagePath} alt={vehicle.label} variant="hero" />
      <div className="sto-fields-grid">
        <label>
          Автомобиль
          <input value={label} onChange={(event) => setLabel(event.target.value)} />
        </label>
        <label>
          Госномер
          <input value={plate} onChange={(event) => setPlate(event.target.value)} />
        </label>
        <label>
          VIN
          <input value={vin} onChange={(event) => setVin(event.target.value)} />
        </label>
      </div>
      <button
        type="button"
        className="sto-btn"
        disabled={busy}
        onClick={() =>
          void save(`/partner/native-crm/vehicles/${encodeURIComponent(vehicle.id)}`, {
            method: 'PATCH',
            body: { label, plate, vin, notes: vehicle.notes ?? '' },
          })
        }
      >
        Сохранить
      </button>
    </div>
  );
}

export function VehiclesForm({ customer, busy, save }: { customer: CustomerCard; busy: boolean; save: Save }) {
  const [label, setLabel] = useState('');
  const [plate, setPlate] = useState('');
  const [vin, setVin] = useState('');
  async function add() {
    const done = await save(`/partner/native-crm/customers/${encodeURIComponent(customer.id)}/vehicles`, {
      body: { label, plate, vin, notes: '' },
    });
    if (done) {
      setLabel('');
      setPlate('');
      setVin('');
    }
  }
  return (
    <section className="sto-panel" id="sto-client-cars">
      <h2>
        <CarIcon size={18} /> Автомобили ({customer.vehicles.length})
      </h2>
      {customer.vehicles.map((vehicle) => (
        <VehicleRow key={vehicle.id} vehicle={vehicle} busy={busy} save={save} />
      ))}
      <h3>Добавить автомобиль</h3>
      <div className="sto-fields-grid">
        <label>
          Марка и модель
          <input value={label} onChange={(event) => setLabel(event.target.value)} />
        </label>
        <label>
          Госномер
          <input value={plate} onChange={(event) => setPlate(event.target.value)} />
        </label>
        <label>
          VIN
          <input value={vin} onChange={(event) => setVin(event.target.value)} />
        </label>
      </div>
      <button type="button" className="sto-btn sto-btn-primary" disabled={busy || label.trim().length < 2} onClick={() => void add()}>
        Добавить
      </button>
    </section>
  );
}
