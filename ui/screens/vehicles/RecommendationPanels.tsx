// "Открытые рекомендации" on the history tab and the tab "Рекомендации мастеров".
import { CrmLink } from '../../shared/CrmLink';
import { formatRub } from '../../shared/money';
import { formatMoscowDate } from '../../shared/moscowTime';
import { CircleCheckIcon, PlusIcon, WarningIcon } from '../../shared/icons';
import { openRecommendations, partsSearchHref, type Recommendation } from './servicePlan';

function Symbol({ rec }: { rec: Recommendation }) {
  return (
    <span className={`sto-vehicle-rec-symbol${rec.priority === 'URGENT' ? ' urgent' : ''}`}>
      <WarningIcon size={16} />
    </span>
  );
}

export function OpenRecommendations({ list, onShowAll }: { list: Recommendation[]; onShowAll: () => void }) {
  const open = openRecommendations(list);
  return (
    <section className="sto-panel sto-vehicle-open-recs">
      <header className="sto-panel-head">
        <h3>
          Открытые рекомендации {open.length > 0 ? <span className="sto-badge red">{open.length}</span> : null}
        </h3>
        <button type="button" onClick={onShowAll}>
          Все рекомендации →
        </button>
      </header>
      {open.length === 0 ? (
        <p className="sto-vehicle-recs-empty">
          <CircleCheckIcon size={18} /> Нет открытых рекомендаций
        </p>
      ) : (
        <ul className="sto-vehicle-recs">
          {open.slice(0, 6).map((rec) => (
            <li key={rec.id} className="sto-vehicle-rec">
              <Symbol rec={rec} />
              <div>
                <b>{rec.title}</b>
                <small>{rec.description || rec.partNumber || 'Рекомендация мастера'}</small>
              </div>
              <span>{rec.estimatedRub != null ? `от ${formatRub(rec.estimatedRub)}` : '—'}</span>
              <CrmLink href={partsSearchHref(rec)}>Подобрать</CrmLink>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function RecommendationsTab({
  list,
  busy,
  onAdd,
  onClose,
}: {
  list: Recommendation[];
  busy: boolean;
  onAdd: () => void;
  onClose: (rec: Recommendation, status: 'DONE' | 'DISMISSED') => void;
}) {
  return (
    <section className="sto-panel">
      <header className="sto-panel-head">
        <h3>Рекомендации мастеров</h3>
        <button type="button" onClick={onAdd}>
          <PlusIcon size={16} /> Добавить рекомендацию
        </button>
      </header>
      {list.length === 0 ? (
        <p className="sto-muted">Рекомендаций пока нет.</p>
      ) : (
        <ul className="sto-vehicle-recs">
          {list.map((rec) => (
            <li key={rec.id} className="sto-vehicle-rec extended">
              <Symbol rec={rec} />
              <div>
                <b>{rec.title}</b>
                <small>{rec.description || 'Без описания'}</small>
                <small>{rec.partNumber ? `Артикул ${rec.partNumber}` : `Создана ${formatMoscowDate(rec.createdAt)}`}</small>
              </div>
              <span>{rec.estimatedRub != null ? formatRub(rec.estimatedRub) : '—'}</span>
              {rec.status === 'OPEN' ? (
                <div className="sto-vehicle-rec-actions">
                  <CrmLink href={partsSearchHref(rec)}>Подобрать</CrmLink>
                  <button type="button" disabled={busy} onClick={() => onClose(rec, 'DONE')}>
                    Выполнено
                  </button>
                  <button type="button" disabled={busy} onClick={() => onClose(rec, 'DISMISSED')}>
                    Отклонить
                  </button>
                </div>
              ) : (
                <span className="sto-muted">{rec.status === 'DONE' ? 'Выполнено' : 'Отклонено'}</span>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
