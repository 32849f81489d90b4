// Analogs and original numbers among the shown offers, and the chosen offer's characteristics.
import { useState } from 'react';
import { CrmLink } from '../../../shared/CrmLink';
import { formatKopecks } from '../../../shared/money';
import { hasStock, providerLabel, type Offer } from './offerRules';

type Tab = 'ANALOGS' | 'ORIGINALS' | 'SPECS';
const LISTED = 40;

export function AlternativesPanel({ offers, chosen, onAdd }: { offers: Offer[]; chosen: Offer | undefined; onAdd: (offer: Offer) => void }) {
  const [tab, setTab] = useState<Tab>('ANALOGS');
  const analogs = offers.filter((o) => o.analog);
  const originals = offers.filter((o) => !o.analog);
  const listed = (tab === 'ANALOGS' ? analogs : originals).slice(0, LISTED);
  const tabs: [Tab, string][] = [
    ['ANALOGS', `Аналоги (${analogs.length})`],
    ['ORIGINALS', `Оригинальные номера (${originals.length})`],
    ['SPECS', 'Характеристики'],
  ];
  return (
    <section className="sto-panel">
      <div className="sto-cat-tabs" role="tablist">
        {tabs.map(([code, label]) => (
          <button key={code} type="button" role="tab" aria-selected={tab === code} className={tab === code ? 'active' : undefined} onClick={() => setTab(code)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'SPECS' ? (
        <p>
          {chosen
            ? `${chosen.brand} ${chosen.partnumber} · ${chosen.name} · склад ${chosen.stockDescription || chosen.stock} · кратность ${chosen.multiplicity}`
            : 'Выберите предложение'}
        </p>
      ) : (
        <table className="sto-cmp-table">
          <thead>
            <tr><th>Бренд</th><th>Артикул</th><th>Описание</th><th>Поставщик</th><th>Срок</th><th>Остаток</th><th>Цена</th><th /></tr>
          </thead>
          <tbody>
            {listed.map((o) => (
              <tr key={o.token}>
                <td>{o.brand}</td>
                <td>{o.partnumber}</td>
                <td>{o.name}</td>
                <td>{providerLabel(o.provider)}</td>
                <td>{o.deliveryDays} дн.</td>
                <td>{o.quantityAvailable}</td>
                <td>{formatKopecks(o.priceKopecks)}</td>
                <td><button type="button" className="sto-btn" disabled={!hasStock(o)} onClick={() => onAdd(o)}>Добавить</button></td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <p className="sto-muted">
        Аналоги берутся из данных API. Проверяйте совместимость по VIN/OEM в <CrmLink href="/parts-catalog">каталоге запчастей</CrmLink>.
      </p>
    </section>
  );
}
