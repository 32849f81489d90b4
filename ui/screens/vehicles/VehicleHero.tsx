// The vehicle's catalogue picture, identity facts, owner and warranty.
import type { ReactNode } from 'react';
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmLink } from '../../shared/CrmLink';
import {
  CalendarIcon,
  CameraIcon,
  CarIcon,
  CopyIcon,
  PencilIcon,
  PhoneIcon,
  SettingsIcon,
  ShieldIcon,
  SlidersIcon,
  ToolIcon,
  UserIcon,
} from '../../shared/icons';
import { formatPhone, phoneHref } from '../../shared/phone';
import { cardDate, engineText, formatKm, warrantyState } from './vehicleFormat';
import type { ProfileVehicle } from './vehicleTypes';

function Fact({ icon, label, children }: { icon: ReactNode; label: string; children: ReactNode }) {
  return (
    <div className="sto-vehicle-fact">
      {icon}
      <span>{label}</span>
      <b>{children}</b>
    </div>
  );
}

function CopyButton({ text }: { text: string }) {
  return (
    <button type="button" className="sto-link-button" title="Копировать" onClick={() => void navigator.clipboard?.writeText(text)}>
      <CopyIcon size={14} />
    </button>
  );
}

export function VehicleHero({ vehicle, now, onEdit }: { vehicle: ProfileVehicle; now: number; onEdit: () => void }) {
  const car = vehicle.marketplaceCar;
  const vin = vehicle.vin || car?.vin || '';
  const year = vehicle.year ?? car?.year ?? null;
  const owner = vehicle.customer;
  const tel = phoneHref(owner?.phone);
  const warranty = warrantyState(vehicle.warrantyUntil, now);
  return (
    <div className="sto-vehicle-hero-row">
      <section className="sto-panel sto-vehicle-hero">
        <figure>
          <CrmCarPhoto imagePath={vehicle.imagePath} alt={vehicle.label} variant="hero" />
          <figcaption>
            <CameraIcon size={14} /> Фото каталога
          </figcaption>
        </figure>
        <div>
          <h2>{vehicle.label}</h2>
          <span className="sto-muted">{vehicle.generation || car?.generation || 'Поколение не указано'}</span>
          <button type="button" className="sto-btn sto-btn-small" onClick={onEdit}>
            <PencilIcon size={14} /> Изменить
          </button>
        </div>
        <div className="sto-vehicle-facts">
          <Fact icon={<CalendarIcon size={16} />} label="Год выпуска">
            {year ?? '—'}
          </Fact>
          <Fact icon={<CarIcon size={16} />} label="Гос. номер">
            {vehicle.plate || '—'}
            {vehicle.plate ? <CopyButton text={vehicle.plate} /> : null}
          </Fact>
          <Fact icon={<SlidersIcon size={16} />} label="VIN">
            {vin || 'Не указан'}
            {vin ? <CopyButton text={vin} /> : null}
          </Fact>
          <Fact icon={<SettingsIcon size={16} />} label="Двигатель">
            {engineText(vehicle)}
            <small>{vehicle.fuel || car?.fuel || 'Топливо не указано'}</small>
          </Fact>
          <Fact icon={<ToolIcon size={16} />} label="Коробка передач">
            {vehicle.transmission || car?.transmission || 'Не указана'}
          </Fact>
          <Fact icon={<CalendarIcon size={16} />} label="Пробег">
            {vehicle.mileageKm == null ? 'Не указан' : formatKm(vehicle.mileageKm)}
          </Fact>
          <Fact icon={<CarIcon size={16} />} label="Цвет">
            {vehicle.color || 'Не указан'}
          </Fact>
        </div>
      </section>
      <aside className="sto-vehicle-side">
        <section className="sto-panel">
          <h3>
            <UserIcon size={16} /> Владелец
          </h3>
          {owner ? <CrmLink href={`/customers/${encodeURIComponent(owner.id)}`}>{owner.name}</CrmLink> : null}
          {owner?.phone && tel ? (
            <a href={tel}>
              <PhoneIcon size={14} /> {formatPhone(owner.phone)}
            </a>
          ) : (
            <small>Телефон не указан</small>
          )}
        </section>
        <section className="sto-panel sto-vehicle-warranty">
          <h3>
            <ShieldIcon size={16} /> Гарантия
          </h3>
          <b>{warranty}</b>
          <small>{vehicle.warrantyUntil ? `До ${cardDate(vehicle.warrantyUntil)}` : 'Укажите дату в характеристиках'}</small>
        </section>
      </aside>
    </div>
  );
}
