// The work order card: intake, lines, extra works, history, photos, the cash journal and totals.
import { useMemo } from 'react';
import { useLocation } from 'react-router-dom';
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { jsonBody, useCrmQuery } from '../../shared/useCrm';
import { useRouteParams } from '../../shared/useRouteParams';
import { CashJournal } from './CashJournal';
import { ExtraWorks } from './ExtraWorks';
import { PrinterIcon } from '../../shared/icons';
import { ClientAndVehicle, ServiceBook } from './OrderClient';
import { IntakeActPanel } from './IntakeActPanel';
import { OrderHistory } from './OrderHistory';
import { OrderIntake } from './OrderIntake';
import { catalogueLine, EMPTY_LINE, lineBody, OrderLines } from './OrderLines';
import { OrderPhotos } from './OrderPhotos';
import { OrderSummary } from './OrderSummary';
import { CARD_TONES, cardStatusLabel, isFinal, statusTone } from './orderStatus';
import { StatusPill } from '../../shared/RecordCells';
import { StockReservationsPanel } from './StockReservationsPanel';
import type { WorkOrder } from './types';
import { useOrderSave } from './useOrderSave';
import { formatRub } from '../../shared/money';
import './orders.css';

export default function OrderCardPage() {
  const { id = '' } = useRouteParams<'id'>();
  const location = useLocation();
  const base = `/partner/native-crm/orders/${encodeURIComponent(id)}`;
  const query = useCrmQuery<WorkOrder>(base);
  const order = query.data;
  const { save, busy, error, notice } = useOrderSave(query.reload);
  const locked = !order || isFinal(order.status);
  // The catalogue deep link is read once, when the card opens.
  const initialLine = useMemo(() => catalogueLine(location.search) ?? EMPTY_LINE, []);

  const shownError = error || (query.error ? 'Не удалось загрузить заказ-наряд' : '');
  const encoded = encodeURIComponent(id);
  const a = order?.appointment;
  const lines = order?.lines ?? [];

  return (
    <main className="sto-order-page sto-page">
      <nav className="sto-breadcrumb" aria-label="Навигация">
        <CrmLink href="/">CRM</CrmLink> / <CrmLink href="/orders">Заказ-наряды</CrmLink> /{' '}
        <CrmLink href="/partner/calendar">Календарь</CrmLink>
      </nav>
      <div className="sto-page-head">
        <div>
          <CrmLink href="/orders">← Все заказ-наряды</CrmLink>
          <h1>Заказ-наряд № {order ? order.number : '…'}</h1>
          <p className="sto-muted">Работы, запчасти, документы и согласования клиента</p>
        </div>
        <div className="sto-page-actions">
          {order ? (
            <StatusPill text={cardStatusLabel(order.status)} tone={statusTone(order.status, CARD_TONES)} />
          ) : (
            <span className="sto-status">Загрузка…</span>
          )}
          <button type="button" className="sto-btn" onClick={() => window.print()}>
            <PrinterIcon size={18} /> Печать / PDF
          </button>
        </div>
      </div>
      <div className="sto-order-links">
        <CrmLink href={`/advanced?kind=DIAGNOSTIC&orderId=${encoded}`}>Диагностический лист →</CrmLink>
        <CrmLink href={`/advanced?kind=WARRANTY&orderId=${encoded}`}>Гарантия / рекламация →</CrmLink>
        <CrmLink href={`/stock/suppliers-api?workOrderId=${encoded}`}>Закупить детали для этого заказ-наряда →</CrmLink>
      </div>
      <CrmMessages error={shownError} notice={notice} />
      {!order ? (
        <p>Загружаем заказ-наряд…</p>
      ) : (
        <>
          <section className="sto-order-overview">
            <div className="sto-stat-tile">
              <span className="sto-stat-label">Клиент</span>
              <strong>{a?.clientName || 'Не указан'}</strong>
              <span className="sto-muted">{a?.phone || 'Телефон не указан'}</span>
            </div>
            <div className="sto-stat-tile sto-order-vehicle-summary">
              <span className="sto-stat-label">Автомобиль</span>
              <CrmCarPhoto variant="list" imagePath={a?.imagePath} alt={a?.carLabel || 'Автомобиль'} />
              <strong>{a?.carLabel || 'Не указан'}</strong>
              <span className="sto-muted">{a?.workLabel || 'Ремонт'}</span>
            </div>
            <div className="sto-stat-tile">
              <span className="sto-stat-label">Работы</span>
              <strong>{lines.filter((l) => l.kind === 'WORK').length}</strong>
              <span className="sto-muted">Позиций: {lines.filter((l) => l.kind === 'PART').length} запчастей</span>
            </div>
            <div className="sto-stat-tile">
              <span className="sto-stat-label">К оплате</span>
              <strong>{formatRub(order.totals?.dueRub ?? 0)}</strong>
              <span className="sto-muted">Всего: {formatRub(order.totals?.totalRub ?? 0)}</span>
            </div>
          </section>
          <nav className="sto-tabs sto-order-tabs">
            <a href="#sto-order-work">Работы и запчасти</a>
            <a href="#sto-order-parts">Склад и резервы</a>
            <a href="#sto-order-photos">Фото</a>
            <a href="#sto-order-docs">Документы</a>
            <a href="#sto-order-results">Итого и оплата</a>
          </nav>
          <ClientAndVehicle order={order} />
          {!order.requestId ? <ServiceBook order={order} /> : null}
          <OrderIntake order={order} locked={locked} busy={busy} onSave={(options) => save(base, options)} />
          <OrderLines
            order={order}
            locked={locked}
            busy={busy}
            initialForm={initialLine}
            onAdd={(form) => save(`${base}/lines`, jsonBody(lineBody(form)))}
            onDelete={(line) => {
              if (line.id && window.confirm('Удалить строку из заказ-наряда?')) {
                void save(`${base}/lines/${encodeURIComponent(line.id)}`, { method: 'DELETE' });
              }
            }}
          />
          {order.requestId ? (
            <ExtraWorks
              order={order}
              locked={locked}
              busy={busy}
              onSync={() => void save(`${base}/import-approved`, { method: 'POST' })}
              onPropose={(form) =>
                save(`/requests/${encodeURIComponent(order.requestId ?? '')}/additional-works`, { method: 'POST', body: form })
              }
            />
          ) : null}
          <OrderHistory order={order} />
          <StockReservationsPanel orderId={order.id} orderStatus={order.status} onReserved={query.reload} />
          <CashJournal orderId={order.id} orderTotalRub={order.totals?.totalRub} onChanged={query.reload} />
          <IntakeActPanel orderId={order.id} orderStatus={order.status} />
          <OrderPhotos
            order={order}
            locked={locked}
            busy={busy}
            onUpload={(form) => save(`${base}/photos`, { method: 'POST', body: form }, 'Не удалось загрузить фотографию')}
          />
          <OrderSummary order={order} locked={locked} onStatus={(target) => void save(base, jsonBody({ status: target }, 'PATCH'))} />
        </>
      )}
    </main>
  );
}
