// The search by article and the table of the shown offers with their filters and the markup.
import { formatKopecks } from '../../../shared/money';
import { SearchIcon } from '../../../shared/icons';
import {
  customerPriceKopecks,
  hasStock,
  providerLabel,
  type Comparison,
  type DeliveryLimit,
  type Offer,
  type OfferFilters,
  type PartKind,
  type SortKey,
} from './offerRules';

const GROUPED = new Intl.NumberFormat('ru-RU');

export function SearchPanel(p: { query: string; setQuery: (q: string) => void; busy: boolean; onSearch: () => void }) {
  const short = p.query.trim().length < 3;
  return (
    <section className="sto-panel">
      <h2>Поиск по артикулу / OEM</h2>
      <form className="sto-cmp-row" onSubmit={(e) => { e.preventDefault(); p.onSearch(); }}>
        <SearchIcon size={18} />
        <input aria-label="Артикул или OEM" maxLength={100} placeholder="0986479B10" value={p.query} onChange={(e) => p.setQuery(e.target.value)} />
        <button type="submit" className="sto-btn sto-btn-primary" disabled={p.busy || short}>{p.busy ? 'Ищем…' : 'Найти'}</button>
      </form>
    </section>
  );
}

export function FiltersRow(p: { filters: OfferFilters; setFilters: (f: OfferFilters) => void }) {
  const f = p.filters;
  return (
    <div className="sto-cmp-filters">
      <label>
        Тип запчасти
        <select value={f.kind} onChange={(e) => p.setFilters({ ...f, kind: e.target.value as PartKind })}>
          <option value="ALL">Все</option>
          <option value="ORIGINAL">Оригинал</option>
          <option value="ANALOG">Аналоги</option>
        </select>
      </label>
      <label className="sto-cmp-check">
        <input type="checkbox" checked={f.inStockOnly} onChange={(e) => p.setFilters({ ...f, inStockOnly: e.target.checked })} /> Только в наличии
      </label>
      <label>
        Срок доставки
        <select value={f.delivery} onChange={(e) => p.setFilters({ ...f, delivery: e.target.value as DeliveryLimit })}>
          <option value="ALL">Все</option>
          <option value="1">До 1 дня</option>
          <option value="3">1–3 дня</option>
          <option value="7">До 7 дней</option>
        </select>
      </label>
      <label>
        Город / склад
        <input placeholder="Все склады" value={f.place} onChange={(e) => p.setFilters({ ...f, place: e.target.value })} />
      </label>
    </div>
  );
}

export function ResultsPanel(p: {
  searched: string;
  comparison: Comparison | null;
  offers: Offer[];
  connectionsCount: number;
  filters: OfferFilters;
  setFilters: (f: OfferFilters) => void;
  chosenToken: string;
  onChoose: (offer: Offer) => void;
  markup: number;
  markupText: string;
  setMarkupText: (text: string) => void;
  busy: boolean;
  onAdd: (offer: Offer) => void;
}) {
  const done = p.comparison !== null;
  return (
    <section className="sto-panel">
      <div className="sto-panel-head">
        <h2>Результаты по запросу {p.searched ? `«${p.searched}»` : ''}</h2>
        <span className="sto-muted">{done ? `Найдено ${GROUPED.format(p.offers.length)} предложений` : 'Начните с поиска по артикулу'}</span>
        <label>
          Сортировка
          <select value={p.filters.sort} onChange={(e) => p.setFilters({ ...p.filters, sort: e.target.value as SortKey })}>
            <option value="price">По цене (возрастание)</option>
            <option value="days">По сроку доставки</option>
            <option value="qty">По количеству</option>
          </select>
        </label>
      </div>
      <FiltersRow filters={p.filters} setFilters={p.setFilters} />
      {done ? (
        <ul className="sto-cmp-sources">
          {p.comparison!.connections.map((c) => (
            <li key={c.connectionId}>
              {providerLabel(c.provider)}: {c.error ? <span className="error">{c.error}</span> : `${GROUPED.format(c.count)} предложений`}
            </li>
          ))}
        </ul>
      ) : null}
      {p.connectionsCount === 0 ? <p className="sto-muted">Подключённых поставщиков пока нет — настройте API аккаунты.</p> : null}
      <div className="sto-cmp-scroll">
        <table className="sto-cmp-table">
          <thead>
            <tr>
              <th /><th>Поставщик</th><th>Бренд</th><th>Артикул / деталь</th><th>Срок</th><th>Наличие</th><th>Цена закупки</th>
              <th>Наценка*</th><th>Продажа*</th><th />
            </tr>
          </thead>
          <tbody>
            {p.offers.length === 0 ? (
              <tr>
                <td colSpan={10} className="sto-cat-empty">
                  {done
                    ? 'Нет подходящих предложений — проверьте фильтры и API поставщиков'
                    : 'Введите номер детали и нажмите «Найти». Вы увидите реальные цены всех подключённых поставщиков.'}
                </td>
              </tr>
            ) : (
              p.offers.map((o) => (
                <tr key={o.token} className={o.token === p.chosenToken ? 'is-chosen' : undefined} onClick={() => p.onChoose(o)}>
                  <td>
                    <input type="radio" name="sto-cmp-offer" aria-label="Выбрать предложение" checked={o.token === p.chosenToken}
                      onChange={() => p.onChoose(o)} />
                  </td>
                  <td><strong>{providerLabel(o.provider)}</strong><small>{o.supplierName}</small></td>
                  <td>{o.brand}<small>{o.analog ? 'Аналог' : 'Прямой артикул'}</small></td>
                  <td><strong>{o.partnumber}</strong><small>{o.name}</small></td>
                  <td>{o.deliveryDays} дн.</td>
                  <td>
                    <span className={o.quantityAvailable > 0 ? 'sto-cmp-in' : 'sto-cmp-out'}>{GROUPED.format(o.quantityAvailable)} шт.</span>
                    <small>{o.stockDescription || o.stock}</small>
                  </td>
                  <td>{formatKopecks(o.priceKopecks)}</td>
                  <td>+{p.markup}%</td>
                  <td>{formatKopecks(customerPriceKopecks(o.priceKopecks, p.markup))}</td>
                  <td>
                    <button type="button" className="sto-btn" disabled={p.busy || !hasStock(o)} onClick={(e) => { e.stopPropagation(); p.onAdd(o); }}>
                      В закупку
                    </button>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
      <p className="sto-muted">
        * Предварительная наценка{' '}
        <input aria-label="Наценка" className="sto-cmp-markup" inputMode="decimal" value={p.markupText} onChange={(e) => p.setMarkupText(e.target.value)} />
        % — не подтверждённая цена продажи.
      </p>
      <p className="sto-muted">{done ? 'Предложения действуют до 8 минут после запроса.' : 'Данные загружаются только из API.'}</p>
    </section>
  );
}
