import { useEffect, useState } from 'react';
import { ClipboardCheckIcon } from '../../shared/icons';
import { jsonBody } from '../../shared/useCrm';
import type { WorkOrder } from './types';
import { CodeOptions } from '../../shared/CodeOptions';

export const FUEL_LEVELS: [string, string][] = [
  ['EMPTY', 'Пусто'],
  ['QUARTER', '¼'],
  ['HALF', '½'],
  ['THREE_QUARTERS', '¾'],
  ['FULL', 'Полный'],
];

interface IntakeForm {
  mileage: string;
  fuel: string;
  notes: string;
  diagnosis: string;
  recommendations: string;
  discount: string;
}

function formOf(order: WorkOrder): IntakeForm {
  return {
    mileage: order.mileageKm == null ? '' : String(order.mileageKm),
    fuel: order.fuelLevel ?? '',
    notes: order.intakeNotes ?? '',
    diagnosis: order.diagnosis ?? '',
    recommendations: order.recommendations ?? '',
    discount: String(order.discountRub ?? 0),
  };
}

/** The PATCH body: an empty mileage is null, an empty or unreadable discount is 0. */
export function intakeBody(form: IntakeForm) {
  const discount = Number(form.discount);
  return {
    mileageKm: form.mileage.trim() === '' ? null : Number(form.mileage),
    fuelLevel: form.fuel || null,
    intakeNotes: form.notes,
    diagnosis: form.diagnosis,
    recommendations: form.recommendations,
    discountRub: form.discount.trim() === '' || !Number.isFinite(discount) ? 0 : discount,
  };
}

export function OrderIntake({
  order,
  locked,
  busy,
  onSave,
}: {
  order: WorkOrder;
  locked: boolean;
  busy: boolean;
  onSave: (options: ReturnType<typeof jsonBody>) => void;
}) {
  const [form, setForm] = useState<IntakeForm>(() => formOf(order));
  useEffect(() => setForm(formOf(order)), [order]);
  const set = (change: Partial<IntakeForm>) => setForm((f) => ({ ...f, ...change }));
  const area = (label: string, key: 'notes' | 'diagnosis' | 'recommendations') => (
    <label className="sto-field">
      {label}
      <textarea className="sto-textarea" disabled={locked} value={form[key]} onChange={(e) => set({ [key]: e.target.value })} />
    </label>
  );
  return (
    <section className="sto-panel">
      <h2>
        <ClipboardCheckIcon size={20} /> Приёмка автомобиля
      </h2>
      <div className="sto-form-grid">
        <label className="sto-field">
          Пробег, км
          <input type="number" disabled={locked} value={form.mileage} onChange={(e) => set({ mileage: e.target.value })} />
        </label>
        <label className="sto-field">
          Уровень топлива
          <select disabled={locked} value={form.fuel} onChange={(e) => set({ fuel: e.target.value })}>
            <option value="">Не указан</option>
            <CodeOptions choices={FUEL_LEVELS} />
          </select>
        </label>
        {area('Замечания, видимые повреждения', 'notes')}
        {area('Диагностика / причина неисправности', 'diagnosis')}
        {area('Рекомендации клиенту', 'recommendations')}
        <label className="sto-field">
          Скидка, ₽
          <input type="number" disabled={locked} value={form.discount} onChange={(e) => set({ discount: e.target.value })} />
        </label>
      </div>
      <button type="button" className="sto-btn sto-btn-primary" disabled={locked || busy} onClick={() => onSave(jsonBody(intakeBody(form), 'PATCH'))}>
        Сохранить данные приёмки
      </button>
    </section>
  );
}
