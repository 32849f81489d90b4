// Station moderation: verification and suspension of the marketplace's stations.
import { statusBody } from './adminForms';
import { AdminPicture, AdminSection } from './adminPieces';
import type { AdminStation } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';

const rating = (value: unknown) => (Number.isFinite(Number(value ?? 0)) ? Number(value ?? 0) : 0).toFixed(1);

function StationRow({ station, panel }: { station: AdminStation; panel: AdminPanel }) {
  const s = station;
  const suspended = s.status === 'SUSPENDED';
  const owner = s.owner ?? {};

  const toggleVerified = () =>
    void panel.change({
      path: `/admin/services/${encodeURIComponent(s.id)}/verify`,
      method: 'PATCH',
      body: { verified: !s.verified },
      success: s.verified ? 'Подтверждение снято' : 'Сервис подтверждён',
      failure: '',
    });

  const changeStatus = () => {
    let reason = '';
    if (!suspended) {
      const answer = window.prompt('Причина приостановки');
      if (answer === null) return;
      reason = answer;
    }
    void panel.change({
      path: `/admin/services/${encodeURIComponent(s.id)}/status`,
      method: 'PATCH',
      body: statusBody(suspended ? 'RESTORE' : 'SUSPEND', reason),
      success: suspended ? 'Статус СТО восстановлен' : 'СТО приостановлено',
      failure: 'Не удалось изменить статус СТО',
    });
  };

  return (
    <article className="admin-card admin-station">
      <AdminPicture imagePath={s.imagePath} alt={s.name} empty="Нет фото" className="admin-station-photo" />
      <div className="admin-station-body">
        <b>{s.name}</b>
        <div className="muted">
          {s.city ?? ''} · {s.address ?? ''}
        </div>
        <div>
          Владелец: {owner.name ?? ''} · {owner.phone ?? ''}
          {owner.email ? ` · ${owner.email}` : ''}
        </div>
        <div className="admin-row">
          {s.verified ? <span className="badge">✓ Проверен</span> : <span className="hint">Не подтверждён</span>}
          <span className="admin-chip">{s.status ?? ''}</span>
        </div>
        <div className="muted">
          Договор: {s.contractStatus || 'нет'} · ★ {rating(s.rating)} · {s.reviewCount ?? 0} отзывов
        </div>
      </div>
      <div className="admin-station-actions">
        <button type="button" disabled={panel.busy} onClick={toggleVerified}>
          {s.verified ? 'Снять проверку' : 'Подтвердить'}
        </button>
        {suspended ? (
          <button type="button" disabled={panel.busy} onClick={changeStatus}>
            Восстановить
          </button>
        ) : (
          <button type="button" className="danger-lite" disabled={panel.busy} onClick={changeStatus}>
            Приостановить
          </button>
        )}
      </div>
    </article>
  );
}

export function ModerationSection({ panel }: { panel: AdminPanel }) {
  return (
    <AdminSection id="service-moderation" title="Модерация автосервисов">
      {panel.stations.length === 0 ? <p className="muted">Нет данных для отображения.</p> : null}
      {panel.stations.map((station) => (
        <StationRow key={station.id} station={station} panel={panel} />
      ))}
    </AdminSection>
  );
}
