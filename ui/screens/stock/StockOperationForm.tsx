// The modal operation form of the warehouse: new and edited items, receipt, write-off, relocation,
// reservation into a work order and the item photo.
import { useState, type FormEvent } from 'react';
import { CrmDialog } from '../../shared/CrmDialog';
import { SaveIcon } from '../../shared/icons';
import {
  CATEGORY_LABELS,
  MODE_TITLES,
  ordersForReservation,
  quantityBounds,
  type FullItem,
  type OperationMode,
  type WorkOrderRef,
} from './stockRules';

export type ItemForm = {
  sku: string;
  title: string;
  brand: string;
  category: string;
  barcode: string;
  locationCode: string;
  unit: string;
  branchId: string;
  purchaseRub: string;
  saleRub: string;
  minStock: string;
};

export type OperationValues = {
  quantity: number;
  note: string;
  locationCode: string;
  orderId: string;
  file: File | null;
  itemForm: ItemForm;
};

export function itemFormFor(mode: OperationMode, item: FullItem | null, firstBranch: string): ItemForm {
  if (mode === 'EDIT' && item) {
    return {
      sku: item.sku,
      title: item.title,
      brand: item.brand ?? '',
      category: item.category,
      barcode: item.barcode ?? '',
      locationCode: item.locationCode ?? '',
      unit: item.unit ?? 'шт',
      branchId: item.branchId ?? '',
      purchaseRub: String(item.purchaseRub),
      saleRub: String(item.saleRub),
      minStock: String(item.minStock),
    };
  }
  return { sku: '', title: '', brand: '', category: 'OTHER', barcode: '', locationCode: '', unit: 'шт', branchId: firstBranch,
    purchaseRub: '0', saleRub: '0', minStock: '0' };
}

const NOTE_PLACEHOLDERS: Partial<Record<OperationMode, string>> = {
  WRITE_OFF: 'Причина списания',
  RECEIVE: 'Поставщик, номер накладной',
  MOVE: 'Причина перемещения',
};

const HINTS: Partial<Record<OperationMode, string>> = {
  MOVE: 'Перенос всей позиции между ячейками одного филиала. Между филиалами через эту форму товар не перемещается.',
  WRITE_OFF: 'Списание уменьшит свободный остаток и будет записано в историю. Зарезервированные товары не затрагиваются.',
  RESERVE: 'Резерв создаст строку в выбранном заказ-наряде, уменьшит доступное количество, но не спишет товар до выполнения работ.',
};

type Props = {
  mode: OperationMode;
  item: FullItem | null;
  branches: { id: string; name: string }[];
  orders: WorkOrderRef[];
  busy: boolean;
  onSubmit: (values: OperationValues) => void;
  onClose: () => void;
};

export function StockOperationForm({ mode, item, branches, orders, busy, onSubmit, onClose }: Props) {
  const [quantity, setQuantity] = useState('1');
  const [note, setNote] = useState('');
  const [locationCode, setLocationCode] = useState(item?.locationCode ?? '');
  const [orderId, setOrderId] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [itemForm, setItemForm] = useState<ItemForm>(() => itemFormFor(mode, item, branches[0]?.id ?? ''));
  const title = MODE_TITLES[mode];
  const bounds = quantityBounds(mode, item);
  const itemModes = mode === 'NEW' || mode === 'EDIT';
  const disabled = busy || (mode !== 'NEW' && !item) || (mode === 'RESERVE' && !orderId) || (mode === 'PHOTO' && !file);
  const field = (key: keyof ItemForm) => ({
    value: itemForm[key],
    onChange: (e: { target: { value: string } }) => setItemForm((form) => ({ ...form, [key]: e.target.value })),
  });

  function submit(event: FormEvent) {
    event.preventDefault();
    onSubmit({ quantity: Number(quantity), note, locationCode, orderId, file, itemForm });
  }

  return (
    <CrmDialog
      title={title}
      onClose={onClose}
      onSubmit={submit}
      actions={
        <>
          <button type="button" className="sto-btn" onClick={onClose}>Отмена</button>
          <button type="submit" className="sto-btn sto-btn-primary" disabled={disabled}>
            <SaveIcon size={16} />
            {busy ? 'Сохраняем…' : 'Подтвердить'}
          </button>
        </>
      }
    >
      {itemModes ? (
        <div className="sto-wh-form-grid">
          <label>Артикул / SKU<input required minLength={2} {...field('sku')} /></label>
          <label>Наименование<input required minLength={2} {...field('title')} /></label>
          <label>Бренд<input {...field('brand')} /></label>
          <label>Категория
            <select {...field('category')}>
              {Object.entries(CATEGORY_LABELS).map(([code, label]) => <option key={code} value={code}>{label}</option>)}
            </select>
          </label>
          <label>Штрихкод<input minLength={4} maxLength={64} {...field('barcode')} /></label>
          <label>Ячейка<input {...field('locationCode')} /></label>
          <label>Ед. измерения<input required {...field('unit')} /></label>
          {mode === 'NEW' ? (
            <label>Филиал
              <select {...field('branchId')}>
                {branches.map((b) => <option key={b.id} value={b.id}>{b.name}</option>)}
              </select>
            </label>
          ) : null}
          <label>Закупка, ₽<input type="number" required min={0} {...field('purchaseRub')} /></label>
          <label>Продажа, ₽<input type="number" required min={0} {...field('saleRub')} /></label>
          <label>Минимальный остаток<input type="number" required min={0} {...field('minStock')} /></label>
        </div>
      ) : (
        <div className="sto-wh-form-grid">
          <p className="sto-wh-form-item">{item ? `${item.title} · ${item.sku}` : 'Сначала выберите товар в таблице'}</p>
          {mode === 'RECEIVE' || mode === 'WRITE_OFF' || mode === 'RESERVE' ? (
            <label>Количество
              <input type="number" required step={1} min={bounds.min} max={bounds.max} value={quantity}
                onChange={(e) => setQuantity(e.target.value)} />
            </label>
          ) : null}
          {mode === 'MOVE' ? (
            <label>Новая ячейка
              <input required minLength={2} placeholder="Например A-01-03" value={locationCode}
                onChange={(e) => setLocationCode(e.target.value)} />
            </label>
          ) : null}
          {mode === 'RESERVE' ? (
            <label>Заказ-наряд
              <select required value={orderId} onChange={(e) => setOrderId(e.target.value)}>
                <option value="">Выберите открытый наряд</option>
                {ordersForReservation(orders, item).map((o) => <option key={o.id} value={o.id}>№ {o.number}</option>)}
              </select>
            </label>
          ) : null}
          {mode === 'PHOTO' ? (
            <label>Фотография (JPEG, PNG, WebP · до 3 МБ)
              <input type="file" required accept="image/jpeg,image/png,image/webp"
                onChange={(e) => setFile(e.target.files?.[0] ?? null)} />
            </label>
          ) : null}
          {mode === 'RECEIVE' || mode === 'WRITE_OFF' || mode === 'MOVE' ? (
            <label className="sto-wh-form-wide">Основание / примечание
              <textarea required={mode === 'WRITE_OFF'} placeholder={NOTE_PLACEHOLDERS[mode]} value={note}
                onChange={(e) => setNote(e.target.value)} />
            </label>
          ) : null}
        </div>
      )}
      {HINTS[mode] ? <p className="sto-wh-hint">{HINTS[mode]}</p> : null}
    </CrmDialog>
  );
}
