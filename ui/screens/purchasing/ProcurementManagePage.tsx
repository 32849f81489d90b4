// Procurement and stock counts kept by hand: suppliers, purchase orders with their receipt, batches
// with returns, counts and barcodes. The server owns every quantity; each write reloads both answers.
import { useCallback } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { useCrmQuery } from '../../shared/useCrm';
import { BarcodePanel } from './manage/BarcodePanel';
import { BatchesList } from './manage/BatchesList';
import { CountPanel, CountResults } from './manage/CountPanel';
import { PurchaseOrderForm } from './manage/PurchaseOrderForm';
import { PurchaseOrdersList } from './manage/PurchaseOrdersList';
import type { Procurement, StockItem } from './manage/procurementTypes';
import { SupplierForm } from './manage/SupplierForm';
import { useProcurementSave } from './manage/useProcurementSave';
import './manage/manage.css';

const LOAD_FAILED = 'Не удалось загрузить склад или закупки.';

export default function ProcurementManagePage() {
  const procurement = useCrmQuery<Procurement>('/partner/native-crm/stock/procurement', { refusal: () => LOAD_FAILED, failed: LOAD_FAILED });
  const stock = useCrmQuery<{ items: StockItem[] }>('/partner/native-crm/stock', { refusal: () => LOAD_FAILED, failed: LOAD_FAILED });
  const { reload: reloadProcurement } = procurement;
  const { reload: reloadStock } = stock;
  const reload = useCallback(() => {
    reloadProcurement();
    reloadStock();
  }, [reloadProcurement, reloadStock]);
  const { save, busy, error, notice, setError } = useProcurementSave(reload);

  const data = procurement.data;
  const items = stock.data?.items ?? [];
  const loadError = procurement.error || stock.error ? LOAD_FAILED : '';
  const firstLoad = !data && !loadError && (procurement.loading || stock.loading);

  return (
    <div className="sto-page sto-pm-page">
      <nav className="sto-pm-links">
        <CrmLink href="/stock">← Склад запчастей</CrmLink>
        <CrmLink href="/stock/procurement">Новая страница: единая проценка и корзина закупок →</CrmLink>
      </nav>
      <h1>Закупки и инвентаризация</h1>
      <nav className="sto-pm-links">
        <CrmLink href="/stock/suppliers-api">Поиск и заказ запчастей через API поставщиков →</CrmLink>
        <CrmLink href="/stock/finances">Возвратные документы, расчёты с поставщиками и себестоимость →</CrmLink>
      </nav>
      <p className="sto-pm-muted">
        Закупки фиксируют цены и количества, приёмка увеличивает остаток один раз. Инвентаризация создаёт отдельное аудируемое движение.
        Резервы заказ-нарядов защищены.
      </p>
      <CrmMessages error={error || loadError} notice={notice} />
      {firstLoad ? <p>Загрузка данных…</p> : null}
      {data ? (
        <div className="sto-pm-grid">
          <SupplierForm count={data.suppliers.length} busy={busy} save={save} />
          <PurchaseOrderForm suppliers={data.suppliers} items={items} busy={busy} save={save} />
          <PurchaseOrdersList orders={data.orders} busy={busy} save={save} onError={setError} />
          <BatchesList batches={data.batches} busy={busy} save={save} onError={setError} />
          <CountPanel items={items} busy={busy} save={save} />
          <CountResults counts={data.counts} />
          <BarcodePanel items={items} busy={busy} save={save} />
        </div>
      ) : null}
    </div>
  );
}
