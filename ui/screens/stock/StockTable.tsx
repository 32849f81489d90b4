// The register of stock items with its pager.
import { ChevronRightIcon, PlusIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { StockThumb } from './StockThumb';
import { categoryLabel, formatCount, pagerWindow, stockStatus, type FullItem } from './stockRules';

type Props = {
  items: FullItem[];
  total: number;
  page: number;
  pageSize: number;
  selectedId: string;
  onSelect: (item: FullItem) => void;
  onNew: () => void;
  onPage: (page: number) => void;
  onPageSize: (size: number) => void;
};

export function StockTable({ items, total, page, pageSize, selectedId, onSelect, onNew, onPage, onPageSize }: Props) {
  const { pageCount, pages } = pagerWindow(total, pageSize, page);
  return (
    <section className="sto-panel sto-wh-table-panel">
      <header className="sto-panel-head">
        <h2>Товары на складе {formatCount(total)} позиций</h2>
        <button type="button" className="sto-link-button" onClick={onNew}>
          <PlusIcon size={16} /> Новая позиция
        </button>
      </header>
      <table className="sto-wh-table">
        <thead>
          <tr>
            <th aria-label="Выбор" />
            <th>Наименование</th>
            <th>SKU</th>
            <th>Штрихкод</th>
            <th>Ячейка</th>
            <th>Кол-во</th>
            <th>Резерв</th>
            <th>Поставщик</th>
            <th>Закупка</th>
            <th>Статус</th>
            <th aria-label="Карточка" />
          </tr>
        </thead>
        <tbody>
          {items.length === 0 ? (
            <tr>
              <td colSpan={11}>Товары не найдены. Измените фильтры или добавьте позицию.</td>
            </tr>
          ) : (
            items.map((item) => {
              const status = stockStatus(item);
              return (
                <tr key={item.id} className={item.id === selectedId ? 'selected' : undefined} onClick={() => onSelect(item)}>
                  <td>
                    <input type="radio" name="selectedStockItem" aria-label={`Выбрать ${item.title}`}
                      checked={item.id === selectedId} onChange={() => onSelect(item)} />
                  </td>
                  <td>
                    <div className="sto-wh-name">
                      <StockThumb item={item} />
                      <span>
                        <strong>{item.title}</strong>
                        <small>{item.brand || categoryLabel(item.category)}</small>
                      </span>
                    </div>
                  </td>
                  <td>{item.sku}</td>
                  <td>{item.barcode || '—'}</td>
                  <td>{item.locationCode || '—'}</td>
                  <td className={Number(item.available ?? 0) <= 0 ? 'sto-wh-red' : undefined}>{formatCount(item.onHand)}</td>
                  <td>{formatCount(item.reserved)}</td>
                  <td>{item.supplierName || '—'}</td>
                  <td>{formatRub(item.purchaseRub)}</td>
                  <td><span className={`sto-wh-status ${status.word}`}>{status.label}</span></td>
                  <td>
                    <button type="button" className="sto-btn sto-btn-icon" title="Карточка товара"
                      onClick={(e) => { e.stopPropagation(); onSelect(item); }}>
                      <ChevronRightIcon size={16} />
                    </button>
                  </td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
      <nav className="sto-wh-pager" aria-label="Страницы">
        <label>
          Показать по{' '}
          <select value={pageSize} onChange={(e) => onPageSize(Number(e.target.value))}>
            {[20, 50, 100].map((n) => <option key={n} value={n}>{n}</option>)}
          </select>
        </label>
        <span> · {formatCount(total)} позиций</span>
        <button type="button" disabled={page <= 1} onClick={() => onPage(page - 1)}>‹</button>
        {pages.map((n) => (
          <button key={n} type="button" className={n === page ? 'current' : undefined} aria-current={n === page ? 'page' : undefined}
            onClick={() => onPage(n)}>{n}</button>
        ))}
        <span>/ {pageCount}</span>
        <button type="button" disabled={page >= pageCount} onClick={() => onPage(page + 1)}>›</button>
      </nav>
    </section>
  );
}
