// The card of a chosen part: stock and suppliers, its number in the index, its cross numbers, its
// confirmed fitment to the chosen modification and what is known of its characteristics.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { pricesHref } from './CatalogueResults';
import { crossesOf, type CataloguePart, type CrossReference, type Modification, type OpenOrder } from './catalogueModel';

export type CardTab = 'STOCK' | 'OEM' | 'ANALOGS' | 'FITMENT' | 'SPECS';
const TABS: readonly [CardTab, string][] = [
  ['STOCK', 'Склад и поставщики'],
  ['OEM', 'Оригинальные номера'],
  ['ANALOGS', 'Аналоги'],
  ['FITMENT', 'Применимость'],
  ['SPECS', 'Характеристики'],
];

export function PartCard(p: {
  part: CataloguePart;
  tab: CardTab;
  setTab: (tab: CardTab) => void;
  crosses: CrossReference[];
  modification: Modification | null;
  modificationParts: CataloguePart[];
  orders: OpenOrder[];
  busy: boolean;
  onCreate: () => void;
  onClose: () => void;
}) {
  const [orderId, setOrderId] = useState('');
  const analogs = crossesOf(p.part, p.crosses);
  const fits = p.modification !== null && p.modificationParts.some((m) => m.id === p.part.id);
  const orderHref = `/orders/${encodeURIComponent(orderId)}?${new URLSearchParams({ catalogPart: p.part.number, catalogBrand: p.part.brand })}`;
  return (
    <section className="sto-panel sto-cat-card" aria-label="Карточка детали">
      <div className="sto-panel-head">
        <h2>Карточка детали: {p.part.brand} {p.part.number}</h2>
        <button type="button" className="sto-btn" onClick={p.onClose}>Закрыть</button>
      </div>
      <p className="sto-muted">{p.part.title || 'Наименование не указано'} · Источник: {p.part.sourceName}</p>
      <div className="sto-cat-tabs" role="tablist">
        {TABS.map(([code, label]) => (
          <button key={code} type="button" role="tab" aria-selected={p.tab === code} className={p.tab === code ? 'active' : undefined}
            onClick={() => p.setTab(code)}>
            {label}
          </button>
        ))}
      </div>
      <div className="sto-cat-tab-body" role="tabpanel">
        {p.tab === 'STOCK' ? (
          <>
            <p><CrmLink href={pricesHref(p.part)}>Проверить реальные цены и остатки у поставщиков</CrmLink></p>
            <p>
              <button type="button" className="sto-btn" disabled={p.busy} onClick={p.onCreate}>
                Создать карточку на складе (без цены и остатков)
              </button>
            </p>
            <label>
              Выберите открытый заказ-наряд
              <select value={orderId} onChange={(e) => setOrderId(e.target.value)}>
                <option value="">Выберите открытый заказ-наряд</option>
                {p.orders.map((o) => <option key={o.id} value={o.id}>№ {o.number}</option>)}
              </select>
            </label>
            {orderId ? <p><CrmLink href={orderHref}>Перенести в наряд для согласования цены</CrmLink></p> : null}
            <p className="sto-muted">Деталь переносится в форму наряда без цены и не списывается со склада автоматически.</p>
          </>
        ) : null}
        {p.tab === 'OEM' ? (
          <p>Номер в собственном индексе: {p.part.number}. Подтверждение OEM определяется источником каталога.</p>
        ) : null}
        {p.tab === 'ANALOGS' ? (
          analogs.length === 0 ? (
            <p>Подтверждённых аналогов пока нет.</p>
          ) : (
            <ul>
              {analogs.map((c, index) => (
                <li key={index}>
                  {c.original.brand} {c.original.number} → {c.alternative.brand} {c.alternative.number}:{' '}
                  {c.verified ? 'подтверждено' : 'не подтверждено'}
                </li>
              ))}
            </ul>
          )
        ) : null}
        {p.tab === 'FITMENT' ? (
          <p>
            {fits && p.modification
              ? `Подтверждена источником ${p.part.sourceName} для выбранной модификации ${p.modification.makeName} ${p.modification.modelName}`
              : 'Нет данных о подтверждённой применимости к выбранному автомобилю.'}
          </p>
        ) : null}
        {p.tab === 'SPECS' ? <p>Дополнительные характеристики и нормо-часы не подтверждены источником.</p> : null}
      </div>
    </section>
  );
}
