// Search by article and the comparison of every connection, with the offers table.
import { SearchIcon } from '../../shared/icons';
import { formatKopecks } from '../../shared/money';
import { providerLabel, type OfferPick } from './supplierCart';
import type { Comparison, FullOffer } from './supplierTypes';

type Props = {
  query: string;
  setQuery: (q: string) => void;
  sort: 'price' | 'delivery';
  setSort: (s: 'price' | 'delivery') => void;
  canSearch: boolean;
  canCompare: boolean;
  onSearch: () => void;
  onCompare: () => void;
  comparison: Comparison | null;
  onPickConnection: (offer: FullOffer) => void;
  offers: FullOffer[];
  items: { id: string; sku: string; title: string }[];
  picks: Record<string, OfferPick>;
  onPick: (token: string, pick: OfferPick) => void;
  onCatalogue: (offer: FullOffer) => void;
  onAdd: (offer: FullOffer) => void;
  busy: boolean;
};

export function SupplierOffersPanel(p: Props) {
  const compared = p.comparison?.offers ?? [];
  return (
    <section className="sto-panel">
      <h2><SearchIcon size={18} /> Поиск по артикулу и единая проценка</h2>
      <div className="sto-sup-row">
        <label>
          Артикул, бренд или код
          <input maxLength={100} placeholder="KYB 333114" value={p.query} onChange={(e) => p.setQuery(e.target.value)} />
        </label>
        <button type="button" className="sto-btn" disabled={!p.canSearch} onClick={p.onSearch}><SearchIcon size={16} /> Найти предложения</button>
        <label>
          Сортировка
          <select value={p.sort} onChange={(e) => p.setSort(e.target.value as 'price' | 'delivery')}>
            <option value="price">Дешевле</option>
            <option value="delivery">Быстрее</option>
          </select>
        </label>
      </div>
      <button type="button" className="sto-btn sto-sup-compare" disabled={!p.canCompare} onClick={p.onCompare}>
        <SearchIcon size={16} /> Сравнить ВСЕХ подключённых поставщиков
      </button>
      {p.comparison ? (
        <div className="sto-sup-comparison">
          <h3>Сравнение четырёх поставщиков</h3>
          <p className="sto-muted">
            Каждый источник опрашивается независимо. Цены и сроки ориентировочные; артикулы и применимость проверьте до реального заказа.
          </p>
          {p.comparison.connections.map((c) => (
            <p key={c.connectionId} className="sto-sup-source">
              {c.supplierName}: {c.error ? <span className="sto-sup-bad">{c.error}</span> : <span className="sto-sup-good">{c.count} предложений</span>}
            </p>
          ))}
          <ul className="sto-sup-compared">
            {compared.slice(0, 100).map((o) => (
              <li key={o.token}>
                <b>{o.supplierName}</b> · {o.brand} {o.partnumber} · {formatKopecks(o.priceKopecks)} · {o.deliveryDays} дн. · {o.quantityAvailable} шт.
                <button type="button" className="sto-link-button" onClick={() => p.onPickConnection(o)}>Выбрать поставщика</button>
              </li>
            ))}
          </ul>
          {compared.length > 100 ? <p className="sto-muted">Показаны 100 лучших предложений из {compared.length}. Сортировка: по цене и сроку.</p> : null}
        </div>
      ) : null}
      {p.offers.length > 0 ? (
        <div className="sto-sup-table-wrap">
          <table className="sto-sup-offers">
            <thead>
              <tr><th>Деталь</th><th>Склад</th><th>Цена</th><th>Доставка</th><th>Остаток</th><th>В наш склад</th><th>Количество</th><th aria-label="Действие" /></tr>
            </thead>
            <tbody>
              {p.offers.map((o) => {
                const pick = p.picks[o.token];
                return (
                  <tr key={o.token}>
                    <td>
                      <b>{providerLabel(o.provider)} · {o.brand} {o.partnumber}</b>
                      {o.analog ? <span className="sto-sup-good"> · аналог</span> : null}
                      <div>{o.name}</div>
                      <small>{o.condition}</small>
                    </td>
                    <td>{o.stock}<div><small>{o.stockDescription}</small></div></td>
                    <td><b>{formatKopecks(o.priceKopecks)}</b></td>
                    <td>{o.deliveryDays} дн.</td>
                    <td>{o.quantityAvailable}<div><small>Кратность: {o.multiplicity}</small></div></td>
                    <td>
                      <select aria-label={`В наш склад ${o.partnumber}`} value={pick?.itemId ?? ''}
                        onChange={(e) => p.onPick(o.token, { itemId: e.target.value, quantity: pick?.quantity ?? String(o.multiplicity) })}>
                        <option value="">Выберите карточку склада</option>
                        {p.items.map((i) => <option key={i.id} value={i.id}>{i.sku} · {i.title}</option>)}
                      </select>
                      <button type="button" className="sto-link-button" disabled={p.busy} onClick={() => p.onCatalogue(o)}>+ Добавить в свой каталог</button>
                    </td>
                    <td>
                      <input type="number" aria-label={`Количество ${o.partnumber}`} min={o.multiplicity} step={o.multiplicity} max={o.quantityAvailable}
                        value={pick?.quantity ?? String(o.multiplicity)}
                        onChange={(e) => p.onPick(o.token, { itemId: pick?.itemId ?? '', quantity: e.target.value })} />
                    </td>
                    <td><button type="button" className="sto-btn" onClick={() => p.onAdd(o)}>В заказ</button></td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      ) : null}
      <p className="sto-muted">
        Список предложений действителен 8 минут. Для каждой позиции сначала сопоставьте артикул с вашей складской карточкой.
        Несоответствующие аналоги не заказывайте без проверки применимости к автомобилю.
      </p>
    </section>
  );
}
