import { useState } from 'react';
import { ToolIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import type { OrderLine, WorkOrder } from './types';

export interface LineForm {
  kind: 'WORK' | 'PART';
  title: string;
  quantity: string;
  price: string;
  cost: string;
}

export const EMPTY_LINE: LineForm = { kind: 'WORK', title: '', quantity: '1', price: '0', cost: '0' };

/** The line form a catalogue deep link starts with: a part named "<brand> <part>", or nothing. */
export function catalogueLine(search: string): LineForm | null {
  const query = new URLSearchParams(search);
  const part = query.get('catalogPart');
  if (part === null || part.length > 90) return null;
  return { ...EMPTY_LINE, kind: 'PART', title: `${query.get('catalogBrand') ?? ''} ${part}` };
}

export function lineBody(form: LineForm) {
  return {
    kind: form.kind,
    title: form.title.trim(),
    quantity: Number(form.quantity),
    priceRub: Number(form.price),
    costRub: form.kind === 'PART' ? Number(form.cost) : null,
  };
}

export function lineSum(line: OrderLine): number {
  return Number(line.quantity) * Number(line.priceRub ?? 0);
}

export function OrderLines({
  order,
  locked,
  busy,
  initialForm,
  onAdd,
  onDelete,
}: {
  order: WorkOrder;
  locked: boolean;
  busy: boolean;
  initialForm: LineForm;
  onAdd: (form: LineForm) => Promise<boolean>;
  onDelete: (line: OrderLine) => void;
}) {
  const [form, setForm] = useState<LineForm>(initialForm);
  const set = (change: Partial<LineForm>) => setForm((f) => ({ ...f, ...change }));
  const add = async () => {
    if (await onAdd(form)) setForm(EMPTY_LINE);
  };
  return (
    <section className="sto-panel" id="sto-order-work">
      <h2>
        <ToolIcon size={20} /> Работы и запчасти
      </h2>
      <div className="sto-table-scroll">
        <table className="sto-data-table sto-lines-table">
          <thead>
            <tr>
              <th>Тип</th>
              <th>Наименование</th>
              <th>Кол-во</th>
              <th>Цена</th>
              <th>Сумма</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {(order.lines ?? []).map((line) => (
              <tr key={line.id}>
                <td>{line.kind === 'PART' ? 'Деталь' : 'Работа'}</td>
                <td>{line.title}</td>
                <td>{line.quantity}</td>
                <td>{formatRub(line.priceRub)}</td>
                <td>{formatRub(lineSum(line))}</td>
                <td>
                  {line.sourceAdditionalWorkId ? (
                    <small className="sto-ok-note">Согласовано клиентом</small>
                  ) : !locked ? (
                    <button type="button" className="sto-link-button sto-danger-text" onClick={() => onDelete(line)}>
                      Удалить
                    </button>
                  ) : null}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {!locked ? (
        <div className="sto-line-form">
          <select aria-label="Тип позиции" value={form.kind} onChange={(e) => set({ kind: e.target.value as LineForm['kind'] })}>
            <option value="WORK">Работа</option>
            <option value="PART">Запчасть</option>
          </select>
          <input
            aria-label="Наименование"
            placeholder="Название работы или детали"
            value={form.title}
            onChange={(e) => set({ title: e.target.value })}
          />
          <input aria-label="Количество" type="number" min={1} value={form.quantity} onChange={(e) => set({ quantity: e.target.value })} />
          <input aria-label="Цена" type="number" min={0} placeholder="Цена ₽" value={form.price} onChange={(e) => set({ price: e.target.value })} />
          {form.kind === 'PART' ? (
            <input
              aria-label="Закупка"
              type="number"
              min={0}
              placeholder="Закупка ₽"
              value={form.cost}
              onChange={(e) => set({ cost: e.target.value })}
            />
          ) : null}
          <button type="button" className="sto-btn sto-btn-primary" disabled={busy || form.title.trim() === ''} onClick={add}>
            Добавить
          </button>
        </div>
      ) : null}
    </section>
  );
}
