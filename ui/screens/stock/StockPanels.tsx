// The warehouse's side panels: key figures, turnover chart, shortage list, item card and history.
import { CrmLink } from '../../shared/CrmLink';
import { BarChart } from '../../shared/charts/BarChart';
import { BoxesIcon, CameraIcon, CloseIcon, LockIcon, PackageIcon, PencilIcon, TruckIcon, WarningIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { StockThumb } from './StockThumb';
import {
  categoryLabel,
  formatCount,
  movementAmount,
  movementLabel,
  stockStatus,
  type FullItem,
  type ItemAnswer,
  type StationMovement,
  type Warehouse,
} from './stockRules';

export function StockMetrics({ metrics }: { metrics: Warehouse['metrics'] }) {
  const cards = [
    { name: 'Всего позиций (SKU)', value: formatCount(metrics.skuCount), note: 'Активных складских позиций', Icon: BoxesIcon, tint: 'blue' },
    { name: 'Низкий остаток', value: formatCount(metrics.lowCount), note: `${formatCount(metrics.outCount)} нет в наличии`, Icon: WarningIcon, tint: 'rose' },
    { name: 'Зарезервировано', value: formatCount(metrics.reserved), note: 'единиц ожидают выдачи', Icon: LockIcon, tint: 'violet' },
    { name: 'Ожидается поставок', value: formatCount(metrics.waitingOrders), note: `на сумму ${formatRub(metrics.waitingValueRub)}`, Icon: TruckIcon, tint: 'mint' },
  ];
  return (
    <div className="sto-wh-metrics">
      {cards.map(({ name, value, note, Icon, tint }) => (
        <article key={name} className={`sto-wh-metric ${tint}`}>
          <Icon size={22} />
          <span>{name}</span>
          <strong>{value}</strong>
          <small>{note}</small>
        </article>
      ))}
    </div>
  );
}

const SERIES = [
  { key: 'incoming', label: 'Поступления', color: '#07a77d', tooltip: 'Поступления: ' },
  { key: 'outgoing', label: 'Списания / расход', color: '#e9535c', tooltip: 'Расход: ' },
  { key: 'reserved', label: 'Резервирование', color: '#7c5cd6', tooltip: 'Резервы: ' },
];

export function StockTurnover({ turnover }: { turnover: Warehouse['turnover'] }) {
  const groups = turnover.map((m) => ({ key: m.key, label: m.label, values: { incoming: m.incoming, outgoing: m.outgoing, reserved: m.reserved } }));
  return (
    <section className="sto-panel">
      <header className="sto-panel-head"><h2>Движение склада</h2><small>За 4 месяца</small></header>
      <ul className="sto-wh-legend">
        {SERIES.map((s) => <li key={s.key}><i style={{ background: s.color }} />{s.label}</li>)}
      </ul>
      <BarChart groups={groups} series={SERIES} height={140} />
      <p className="sto-muted">График построен по фактическим движениям, ед. измерения могут отличаться.</p>
    </section>
  );
}

export function StockShortage({ critical, count, onSelect, onAll }: {
  critical: Warehouse['critical']; count: number; onSelect: (id: string) => void; onAll: () => void;
}) {
  return (
    <section className="sto-panel">
      <header className="sto-panel-head">
        <h2>Критический дефицит <span className="sto-wh-counter">{formatCount(count)}</span></h2>
        <button type="button" className="sto-link-button" onClick={onAll}>Все позиции →</button>
      </header>
      {critical.length === 0 ? <p className="sto-muted">Дефицита нет</p> : (
        <table className="sto-wh-critical">
          <thead><tr><th>Товар</th><th>Остаток</th><th>Минимум</th><th>Дефицит</th></tr></thead>
          <tbody>
            {critical.map((row) => (
              <tr key={row.id} onClick={() => onSelect(row.id)}>
                <td>{row.title}</td>
                <td className="sto-wh-red">{formatCount(row.available)}</td>
                <td>{formatCount(row.minStock)}</td>
                <td>{formatCount(Math.max(0, row.minStock - row.available))}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

type CardProps = {
  item: FullItem | null;
  answer: ItemAnswer | undefined;
  onEdit: () => void;
  onClose: () => void;
  onOperation: (mode: 'MOVE' | 'RESERVE' | 'WRITE_OFF' | 'EDIT' | 'PHOTO') => void;
};

export function StockCard({ item, answer, onEdit, onClose, onOperation }: CardProps) {
  const unit = item?.unit ?? 'шт';
  return (
    <section className="sto-panel sto-wh-card">
      <header className="sto-panel-head">
        <h2>Карточка товара</h2>
        <button type="button" className="sto-btn sto-btn-icon" title="Редактировать" disabled={!item} onClick={onEdit}><PencilIcon size={16} /></button>
        <button type="button" className="sto-btn sto-btn-icon" title="Закрыть карточку" onClick={onClose}><CloseIcon size={16} /></button>
      </header>
      {!item ? (
        <div className="sto-wh-empty"><PackageIcon size={32} /><p>Выберите товар из таблицы</p></div>
      ) : (
        <>
          <div className="sto-wh-card-head">
            <StockThumb item={item} large />
            <div>
              <strong>{item.title}</strong>
              <small>{item.brand || categoryLabel(item.category)}</small>
              <span className={`sto-wh-status ${stockStatus(item, false).word}`}>{stockStatus(item, false).label}</span>
            </div>
          </div>
          <dl className="sto-wh-attrs">
            <dt>SKU</dt><dd>{item.sku}</dd>
            <dt>Штрихкод</dt><dd>{item.barcode || 'Не указан'}</dd>
            <dt>Категория</dt><dd>{categoryLabel(item.category)}</dd>
            <dt>Поставщик</dt><dd>{answer?.purchases?.[0]?.supplierName || 'Не указан'}</dd>
            <dt>Ячейка хранения</dt><dd>{item.locationCode || 'Не назначена'}</dd>
            <dt>Филиал</dt><dd>{item.branch?.name || 'Основной'}</dd>
          </dl>
          <dl className="sto-wh-balances">
            <dt>Текущий остаток</dt><dd>{item.onHand} {unit}</dd>
            <dt>Зарезервировано</dt><dd>{item.reserved} {unit}</dd>
            <dt>Доступно</dt><dd>{item.available ?? 0} {unit}</dd>
            <dt>Цена закупки</dt><dd>{formatRub(item.purchaseRub)}</dd>
            <dt>Цена продажи</dt><dd>{formatRub(item.saleRub)}</dd>
          </dl>
          <div className="sto-wh-card-actions">
            <button type="button" className="sto-btn" onClick={() => onOperation('MOVE')}>Переместить</button>
            <button type="button" className="sto-btn" onClick={() => onOperation('RESERVE')}>Резервировать</button>
            <button type="button" className="sto-btn sto-btn-danger" onClick={() => onOperation('WRITE_OFF')}>Списать</button>
            <button type="button" className="sto-btn" onClick={() => onOperation('EDIT')}>Редактировать</button>
            <button type="button" className="sto-btn" onClick={() => onOperation('PHOTO')}><CameraIcon size={16} /> Загрузить фото</button>
          </div>
        </>
      )}
    </section>
  );
}

export function StockHistory({ movements, allMode, onToggle }: { movements: StationMovement[]; allMode: boolean; onToggle: () => void }) {
  return (
    <section className="sto-panel">
      <header className="sto-panel-head">
        <h2>История движений</h2>
        <button type="button" className="sto-link-button" onClick={onToggle}>{allMode ? 'По товару' : 'Все движения'} →</button>
      </header>
      {movements.length === 0 ? <p className="sto-muted">Пока нет движений</p> : (
        <ul className="sto-wh-history">
          {movements.slice(0, 7).map((m) => {
            const amount = movementAmount(m);
            return (
              <li key={m.id}>
                <i className={`sto-wh-dot ${amount.tone}`} />
                <span>{movementLabel(m.kind)}</span>
                <small>{allMode ? m.item?.title || 'Товар' : m.note || 'Операция склада'}</small>
                <time>{formatMoscowDateTime(m.createdAt)}</time>
                <b className={amount.tone}>{amount.text}</b>
              </li>
            );
          })}
        </ul>
      )}
      <CrmLink href="/stock/procurement">Закупки и поставки →</CrmLink>
    </section>
  );
}
