// The index figures, the chosen modification with the part categories, and the station's own cars.
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CarIcon, ChevronRightIcon, DatabaseIcon } from '../../shared/icons';
import { CATEGORIES, vehicleOptionText, yearsText, type CatalogueStatus, type CategoryCode, type CustomerVehicle, type Modification } from './catalogueModel';

const GROUPED = new Intl.NumberFormat('ru-RU');

export function IndexPanel({ status }: { status: CatalogueStatus | undefined }) {
  const job = status?.job;
  const counts = status?.counts;
  const known = (n: number | null | undefined) => (typeof n === 'number' ? GROUPED.format(n) : 'Нет данных');
  return (
    <section className="sto-panel sto-cat-index">
      <h2><DatabaseIcon size={18} /> Индекс собственного каталога</h2>
      <p>{job?.status ?? 'Получаем статистику'}</p>
      <p><strong>{GROUPED.format(counts?.vehicles ?? 0)} индексированных модификаций</strong></p>
      <p className="sto-muted">Обработано индексатором: {known(job?.scanned)} · Проходов: {known(job?.passes)}</p>
      <p className="sto-muted">
        {GROUPED.format(counts?.verifiedFitments ?? 0)} подтверждённых связей · {GROUPED.format(counts?.crossReferences ?? 0)} кроссов
      </p>
    </section>
  );
}

export function CustomerCarsPanel({ vehicles, onChoose }: { vehicles: CustomerVehicle[]; onChoose: (v: CustomerVehicle) => void }) {
  if (vehicles.length === 0) return null;
  return (
    <section className="sto-panel">
      <h2>Автомобили клиентов</h2>
      <select aria-label="Автомобили клиентов" value="" onChange={(e) => {
        const chosen = vehicles.find((v) => v.id === e.target.value);
        if (chosen) onChoose(chosen);
      }}>
        <option value="">Выберите автомобиль из базы СТО</option>
        {vehicles.map((v) => <option key={v.id} value={v.id}>{vehicleOptionText(v)}</option>)}
      </select>
      <p className="sto-muted">Выбор запускает поиск модификаций по модели. Подтверждение применимости по VIN требует подключённого декодера.</p>
    </section>
  );
}

export function ChosenVehiclePanel(p: { modification: Modification | null; category: CategoryCode; onCategory: (c: CategoryCode) => void }) {
  const m = p.modification;
  return (
    <aside className="sto-panel sto-cat-side">
      <h2><CarIcon size={18} /> Выбранный автомобиль</h2>
      {m ? (
        <div className="sto-cat-vehicle">
          <CrmCarPhoto imagePath={m.imagePath} alt={`${m.makeName} ${m.modelName}`} variant="hero" />
          <h3>{m.makeName} {m.modelName}</h3>
          <p className="sto-muted">{m.generationTitle}</p>
          <dl>
            <dt>Модификация</dt><dd>{m.trimName}</dd>
            <dt>Годы</dt><dd>{yearsText(m)}</dd>
            <dt>Двигатель</dt><dd>{m.engineCode || 'Не указан'}</dd>
            <dt>Мощность</dt><dd>{m.powerHp != null ? `${m.powerHp} л.с.` : '—'}</dd>
            <dt>Топливо</dt><dd>{m.fuel || '—'}</dd>
            <dt>Рынок</dt><dd>{m.market || 'Не указан'}</dd>
          </dl>
        </div>
      ) : (
        <p className="sto-cat-empty"><CarIcon size={28} /> Выберите модификацию автомобиля из результатов поиска</p>
      )}
      <h3>Категории деталей</h3>
      <ul className="sto-cat-categories">
        {CATEGORIES.map(({ code, label, icon: Glyph }) => (
          <li key={code}>
            <button type="button" className={p.category === code ? 'active' : undefined} aria-pressed={p.category === code}
              onClick={() => p.onCategory(code)}>
              <Glyph size={16} /> {label} <ChevronRightIcon size={14} />
            </button>
          </li>
        ))}
      </ul>
    </aside>
  );
}
