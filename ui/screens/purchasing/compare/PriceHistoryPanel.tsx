// The last saved supplier prices of the searched article with their figures.
import { PriceLine } from '../../../shared/charts/PriceLine';
import { RefreshIcon } from '../../../shared/icons';
import { formatKopecks } from '../../../shared/money';

export type PriceHistory = {
  points: { id: string; priceKopecks: number }[];
  stats: { minimumKopecks: number | null; averageKopecks: number | null; maximumKopecks: number | null };
};

const SHOWN = 10;

export function PriceHistoryPanel({ article, history, onRefresh }: { article: string; history: PriceHistory | null; onRefresh: () => void }) {
  const points = (history?.points ?? []).slice(-SHOWN);
  const money = (value: number | null | undefined) => (value == null ? '—' : formatKopecks(value));
  return (
    <section className="sto-panel">
      <div className="sto-panel-head">
        <h2>Последние цены по {article || 'артикулу'}</h2>
        <button type="button" className="sto-btn sto-btn-icon" aria-label="Обновить историю цен" disabled={!article} onClick={onRefresh}>
          <RefreshIcon size={16} />
        </button>
      </div>
      {points.length === 0 ? <p className="sto-muted">История появится после реальной проценки.</p> : null}
      {points.length === 1 ? <p className="sto-muted">Получена первая цена. График появится после следующих запросов.</p> : null}
      {points.length >= 2 ? <PriceLine prices={points.map((p) => p.priceKopecks)} label="Динамика полученных цен" /> : null}
      <dl className="sto-cmp-stats">
        <div><dt>Мин. цена </dt><dd>{money(history?.stats?.minimumKopecks)}</dd></div>
        <div><dt>Средняя </dt><dd>{money(history?.stats?.averageKopecks)}</dd></div>
        <div><dt>Макс. цена </dt><dd>{money(history?.stats?.maximumKopecks)}</dd></div>
      </dl>
      <p className="sto-muted">Только сохранённые ответы поставщиков, без вымышленных цен.</p>
    </section>
  );
}
