// "Электронный акт приёмки автомобиля": the revisions sent to the client, newest first, and sending a
// new one frozen from the data saved on the order. Act photos come through the relay.
import { CrmMessages } from '../../shared/CrmMessages';
import { ProtectedPicture } from '../../shared/ProtectedPicture';
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { actNote, actStatusLabel, SEND_ERRORS, sendButtonLabel, type IntakeAct } from './intakeAct';

const MILEAGE = new Intl.NumberFormat('ru-RU');

function ActRevision({ act, open }: { act: IntakeAct; open: boolean }) {
  const s = act.snapshot ?? {};
  return (
    <details className="sto-act-revision" open={open}>
      <summary>
        <strong>Редакция {act.revision}</strong>
        {' · '}
        {actStatusLabel(act.status)}
        {' · '}
        {formatMoscowDateTime(act.createdAt)}
      </summary>
      <p>
        Автомобиль: {s.vehicleLabel ?? ''}
      </p>
      <p>Причина обращения: {s.workLabel ?? ''}</p>
      <p>Пробег: {s.mileageKm != null ? `${MILEAGE.format(s.mileageKm)} км` : 'Не указан'}</p>
      <p>Топливо: {s.fuelLevel || 'Не указано'}</p>
      <p className="sto-act-notes">Состояние и повреждения: {s.intakeNotes || 'Замечания не указаны'}</p>
      {act.clientComment ? (
        <p className="sto-act-comment">
          Комментарий клиента: {act.clientComment}
        </p>
      ) : null}
      <div className="sto-act-photos">
        {(s.photos ?? []).map((photo) => (
          <figure key={photo.id} className="sto-act-photo">
            <ProtectedPicture
              path={`/intake-acts/${encodeURIComponent(act.id)}/photos/${encodeURIComponent(photo.id)}`}
              alt={photo.caption || 'Фото приёмки'}
              className="sto-act-photo-image"
              width={180}
              opens
            />
            <figcaption>{photo.caption || 'Без подписи'}</figcaption>
          </figure>
        ))}
      </div>
      <p className="sto-muted sto-act-digest">SHA-256 снимка: {act.digest}</p>
      <p className="sto-muted">Решение клиента подтверждает ознакомление в аккаунте. Это не квалифицированная электронная подпись.</p>
    </details>
  );
}

export function IntakeActPanel({ orderId, orderStatus }: { orderId: string; orderStatus: string }) {
  const path = `/partner/native-crm/orders/${encodeURIComponent(orderId)}/intake-acts`;
  const query = useCrmQuery<{ acts?: IntakeAct[] }>(path);
  const action = useCrmAction({ errors: SEND_ERRORS, fallback: 'Не удалось отправить акт', failed: 'Ошибка отправки' });
  const acts = query.data?.acts ?? [];
  const loaded = !query.loading;
  const label = sendButtonLabel(acts, orderStatus, loaded, action.busy);
  const note = loaded ? actNote(acts) : null;

  const send = async () => {
    const answer = await action.run(path, { method: 'POST' }, 'Акт отправлен клиенту. После ответа статус обновится.');
    if (answer !== undefined) query.reload();
  };

  return (
    <section className="sto-panel sto-order-docs" id="sto-order-docs">
      <h2>Электронный акт приёмки автомобиля</h2>
      <p className="sto-muted">
        Перед отправкой сохраните пробег, уровень топлива, замечания к состоянию и фотографии в этом заказ-наряде. Акт
        запоминает данные и контрольные суммы фото на момент отправки. Клиент проверяет их в личном кабинете.
      </p>
      <CrmMessages error={action.error || (query.error ? 'Не удалось загрузить акты' : '')} notice={action.notice} />
      {!loaded ? <p>Загрузка актов…</p> : null}
      {label ? (
        <button type="button" className="sto-btn sto-btn-primary" onClick={() => void send()}>
          {label}
        </button>
      ) : null}
      {note ? <p className={`sto-act-note sto-tone-${note.tone}`}>{note.text}</p> : null}
      {acts.map((act, index) => (
        <ActRevision key={act.id} act={act} open={index === 0} />
      ))}
    </section>
  );
}
