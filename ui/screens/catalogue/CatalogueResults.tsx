// The centre of the catalogue: modifications found by vehicle, the confirmed parts of the chosen one,
// and the parts and cross numbers found by number.
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmLink } from '../../shared/CrmLink';
import { WindowedTbody } from '../../shared/WindowedTbody';
import { BarcodeIcon, ChevronLeftIcon, ChevronRightIcon, WarningIcon } from '../../shared/icons';
import { yearsText, type CataloguePart, type CrossReference, type Modification } from './catalogueModel';

export function pricesHref(part: CataloguePart): string {
  return `/stock/suppliers-api?${new URLSearchParams({ q: part.number })}`;
}

function PartActions({ part, onOpen }: { part: CataloguePart; onOpen: (part: CataloguePart) => void }) {
  return (
    <td className="sto-cat-actions">
      <button type="button" className="sto-link-button" onClick={() => onOpen(part)}>Подробнее</button>
      <CrmLink href={pricesHref(part)}>Цены</CrmLink>
    </td>
  );
}

export function ModificationsPanel(p: {
  items: Modification[];
  chosenId: string;
  page: number;
  more: boolean;
  busy: boolean;
  onChoose: (m: Modification) => void;
  onPage: (page: number) => void;
}) {
  return (
    <section className="sto-panel">
      <div className="sto-panel-head">
        <h2>Модификации автомобилей</h2>
        <span className="sto-muted">Найдено на странице: {p.items.length}</span>
      </div>
      <table className="sto-cat-table">
        <thead>
          <tr><th>Марка и модель</th><th>Модификация</th><th>Поколение / годы</th><th>Двигатель</th><th /></tr>
        </thead>
        <tbody>
          {p.items.length === 0 ? (
            <tr><td colSpan={5} className="sto-cat-empty">Укажите марку или модель для поиска.</td></tr>
          ) : (
            p.items.map((m) => (
              <tr key={m.id} className={m.id === p.chosenId ? 'is-chosen' : undefined}>
                <td>
                  <CrmCarPhoto imagePath={m.imagePath} alt={`${m.makeName} ${m.modelName}`} variant="list" />
                  <strong>{m.makeName} {m.modelName}</strong>
                </td>
                <td>{m.trimName}</td>
                <td>{m.generationTitle} · {yearsText(m)}</td>
                <td>{m.engineCode || '—'}</td>
                <td><button type="button" className="sto-btn" onClick={() => p.onChoose(m)}>Выбрать</button></td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <div className="sto-cat-pager">
        <button type="button" className="sto-btn" disabled={p.page <= 1 || p.busy} onClick={() => p.onPage(p.page - 1)}>
          <ChevronLeftIcon size={16} /> Назад
        </button>
        <span>Страница {p.page}</span>
        <button type="button" className="sto-btn" disabled={!p.more || p.busy} onClick={() => p.onPage(p.page + 1)}>
          Дальше <ChevronRightIcon size={16} />
        </button>
      </div>
    </section>
  );
}

export function ConfirmedPartsPanel(p: { modification: Modification; parts: CataloguePart[]; onOpen: (part: CataloguePart) => void }) {
  return (
    <section className="sto-panel">
      <div className="sto-panel-head">
        <h2>Подтверждённые детали для {p.modification.makeName} {p.modification.modelName}</h2>
        <span className="sto-badge">{p.parts.length} позиций</span>
      </div>
      <table className="sto-cat-table">
        <thead>
          <tr><th>Бренд</th><th>OEM / артикул</th><th>Название</th><th>Источник</th><th /></tr>
        </thead>
        <WindowedTbody
          items={p.parts}
          columns={5}
          empty={
            <tr>
              <td colSpan={5} className="sto-cat-empty">
                <WarningIcon size={16} /> Для этой модификации пока нет подтверждённой применимости по выбранной категории. Непроверенные
                детали не показываем как совместимые.
              </td>
            </tr>
          }
          renderRow={(part) => (
            <tr key={part.id}>
              <td>{part.brand}</td>
              <td><strong>{part.number}</strong></td>
              <td>{part.title || '—'}</td>
              <td>{part.sourceName}</td>
              <PartActions part={part} onOpen={p.onOpen} />
            </tr>
          )}
        />
      </table>
    </section>
  );
}

export function NumberResultsPanel(p: { parts: CataloguePart[]; crosses: CrossReference[]; onOpen: (part: CataloguePart) => void }) {
  return (
    <section className="sto-panel">
      <div className="sto-panel-head">
        <h2><BarcodeIcon size={18} /> Результаты по артикулу</h2>
      </div>
      <table className="sto-cat-table">
        <thead>
          <tr><th>Бренд</th><th>Номер</th><th>Описание</th><th>Проверка</th><th /></tr>
        </thead>
        <WindowedTbody
          items={p.parts}
          columns={5}
          empty={
            <tr>
              <td colSpan={5} className="sto-cat-empty">
                Введите артикул. Если разрешённая выгрузка ещё не импортирована, результатов не будет.
              </td>
            </tr>
          }
          renderRow={(part) => (
            <tr key={part.id}>
              <td>{part.brand}</td>
              <td><strong>{part.number}</strong></td>
              <td>{part.title || '—'}</td>
              <td>
                {part.verified ? <span className="sto-badge teal">Проверено</span> : <span className="sto-badge amber">Не проверено</span>}
              </td>
              <PartActions part={part} onOpen={p.onOpen} />
            </tr>
          )}
        />
      </table>
      {p.crosses.length > 0 ? (
        <div className="sto-cat-crosses">
          <h3>Кросс-номера</h3>
          <ul>
            {p.crosses.map((c, index) => (
              <li key={index}>
                {c.original.brand} {c.original.number} → {c.alternative.brand} {c.alternative.number} · {c.sourceName} ·{' '}
                {c.verified ? 'проверен' : 'не подтверждён'}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
    </section>
  );
}
