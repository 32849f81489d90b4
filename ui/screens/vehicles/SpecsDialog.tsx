// The specifications dialog "Характеристики".
import { useState } from 'react';
import { CrmDialog } from '../../shared/CrmDialog';
import { SaveIcon } from '../../shared/icons';
import type { ProfileVehicle } from './vehicleTypes';

export interface SpecsBody {
  year: number | null;
  generation: string | null;
  engine: string | null;
  fuel: string | null;
  transmission: string | null;
  color: string | null;
  mileageKm: number | null;
  warrantyUntil: string | null;
}

const numberOrNull = (text: string) => (text.trim() === '' ? null : Number(text.trim()));
const textOrNull = (text: string) => (text === '' ? null : text);

export function SpecsDialog({
  vehicle,
  busy,
  onSave,
  onClose,
}: {
  vehicle: ProfileVehicle;
  busy: boolean;
  onSave: (body: SpecsBody) => void;
  onClose: () => void;
}) {
  const [form, setForm] = useState({
    year: vehicle.year != null ? String(vehicle.year) : '',
    generation: vehicle.generation ?? '',
    engine: vehicle.engine ?? '',
    fuel: vehicle.fuel ?? '',
    transmission: vehicle.transmission ?? '',
    color: vehicle.color ?? '',
    mileageKm: vehicle.mileageKm != null ? String(vehicle.mileageKm) : '',
    warrantyUntil: (vehicle.warrantyUntil ?? '').slice(0, 10),
  });
  const field = (key: keyof typeof form, label: string, type = 'text') => (
    <label>
      {label}
      <input type={type} value={form[key]} onChange={(event) => setForm({ ...form, [key]: event.target.value })} />
    </label>
  );
  function save() {
    onSave({
      year: numberOrNull(form.year),
      generation: textOrNull(form.generation),
      engine: textOrNull(form.engine),
      fuel: textOrNull(form.fuel),
      transmission: textOrNull(form.transmission),
      color: textOrNull(form.color),
      mileageKm: numberOrNull(form.mileageKm),
      warrantyUntil: textOrNull(form.warrantyUntil),
    });
  }
  return (
    <CrmDialog
      title="Характеристики"
      label="Редактирование"
      onClose={onClose}
      actions={
        <>
          <button type="button" className="sto-btn" onClick={onClose}>
            Отмена
          </button>
          <button type="button" className="sto-btn sto-btn-primary" disabled={busy} onClick={save}>
            <SaveIcon size={16} /> Сохранить
          </button>
        </>
      }
    >
      <div className="sto-fields-grid">
        {field('year', 'Год выпуска', 'number')}
        {field('generation', 'Поколение')}
        {field('engine', 'Двигатель')}
        {field('fuel', 'Топливо')}
        {field('transmission', 'КПП')}
        {field('color', 'Цвет')}
        {field('mileageKm', 'Пробег, км', 'number')}
        {field('warrantyUntil', 'Гарантия до', 'date')}
      </div>
    </CrmDialog>
  );
}
