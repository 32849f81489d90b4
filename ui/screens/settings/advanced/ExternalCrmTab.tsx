// The external CRM connection: STOCRM with its domain, board and SID, or the 1С agent with a key shown once.
import { useEffect, useState } from 'react';
import { CrmLink } from '../../../shared/CrmLink';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { jsonBody, useCrmQuery, type CrmAction } from '../../../shared/useCrm';

interface ExternalAnswer {
  connection: { provider: string; tenantHost?: string; boardId?: number; status?: string; credentialConfigured?: boolean } | null;
  providers?: { id: string; name: string }[];
  exports?: { id: string; scheduledAt: string; provider: string; status: string; errorCode?: string | null }[];
}

export function ExternalCrmTab({ action }: { action: CrmAction }) {
  const query = useCrmQuery<ExternalAnswer>('/partner/crm');
  const answer = query.data;
  const connection = answer?.connection ?? null;
  const [provider, setProvider] = useState('STOCRM');
  const [host, setHost] = useState('');
  const [board, setBoard] = useState('1');
  const [sid, setSid] = useState('');
  const [oneCToken, setOneCToken] = useState('');

  useEffect(() => {
    if (!connection) return;
    setProvider(connection.provider || 'STOCRM');
    setHost(connection.tenantHost ?? '');
    setBoard(String(connection.boardId ?? 1));
  }, [answer]);

  const stocrm = provider === 'STOCRM';
  const boardId = Number(board);
  const ready = !stocrm || (host.trim() !== '' && sid !== '' && Number.isInteger(boardId) && boardId >= 1);

  const save = async () => {
    if (connection && connection.provider !== provider && !window.confirm('Смена провайдера пометит неподтверждённые экспорты для проверки. Продолжить?')) return;
    const body = stocrm ? { provider, tenantHost: host.trim(), boardId, sid } : { provider };
    const saved = await action.run<{ oneCToken?: string }>('/partner/crm', jsonBody(body, 'PUT'), 'Настройки внешней CRM сохранены. Реальный обмен и доступность подтверждаются отдельно.', {
      errors: { DISABLE_NATIVE_CRM_FIRST: 'Сначала выключите встроенную CRM — одновременная запись запрещена.' },
      fallback: 'Ошибка сохранения',
    });
    if (saved === undefined) return;
    setSid('');
    setOneCToken(saved?.oneCToken ?? '');
    query.reload();
  };
  const disconnect = async () => {
    if (!window.confirm('Отключить внешнюю CRM? Неподтверждённые экспорты перейдут на ручную проверку. Это может остановить обмен.')) return;
    const done = await action.run('/partner/crm', { method: 'DELETE' }, 'Подключение отключено. История синхронизации сохранена.', {
      fallback: 'Не удалось отключить',
      refusal: () => 'Не удалось отключить',
      failed: 'Ошибка отключения',
    });
    if (done !== undefined) query.reload();
  };

  const providers = answer?.providers?.length ? answer.providers : [{ id: 'STOCRM', name: 'STOCRM' }];
  return (
    <div className="sto-adv-tab">
      <div className="sto-panel-head">
        <h3>Внешняя CRM</h3>
        <button type="button" className="sto-btn" disabled={query.loading} onClick={query.reload}>
          Обновить статус
        </button>
      </div>
      <p className="sto-muted">
        Поддерживаются действующие адаптеры STOCRM и 1С. Подключение внешней CRM не превращает мобильное приложение в клиент только встроенной CRM.
      </p>
      {query.loading && !answer ? <p role="status">Загрузка…</p> : null}
      {query.error ? <p role="alert" className="sto-alert-danger">EXTERNAL_CRM_UNAVAILABLE</p> : null}
      <p>
        Состояние: <strong>{connection?.status || 'Нет подключения'}</strong>
        {connection ? ` · ${connection.provider} · Ключ: ${connection.credentialConfigured ? 'сохранён' : 'не настроен'}` : ''}
      </p>
      <label className="sto-field">
        Провайдер
        <select value={provider} onChange={(e) => setProvider(e.target.value)}>
          {providers.map((p) => (
            <option key={p.id} value={p.id}>{p.name}</option>
          ))}
        </select>
      </label>
      {stocrm ? (
        <div className="sto-fields-grid">
          <label className="sto-field">
            Домен СТО в STOCRM (поддомен stocrm.ru)
            <input maxLength={180} placeholder="station.stocrm.ru" value={host} onChange={(e) => setHost(e.target.value)} />
          </label>
          <label className="sto-field">
            BOARD_ID
            <input type="number" min={1} value={board} onChange={(e) => setBoard(e.target.value)} />
          </label>
          <label className="sto-field">
            API SID
            <input type="password" autoComplete="new-password" placeholder="Введите при сохранении / замене" value={sid} onChange={(e) => setSid(e.target.value)} />
          </label>
        </div>
      ) : (
        <p className="sto-muted">При сохранении генерируется ключ HTTPS-обмена. Он показывается один раз и должен быть внесён в настройки агента 1С.</p>
      )}
      <div className="sto-adv-row">
        <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy || !ready} onClick={save}>
          Сохранить подключение
        </button>
        {connection ? (
          <button type="button" className="sto-btn sto-btn-danger" disabled={action.busy} onClick={disconnect}>
            Отключить внешнюю CRM
          </button>
        ) : null}
      </div>
      {oneCToken ? (
        <div className="sto-adv-secret">
          <label className="sto-field">
            Одноразовый ключ 1С:
            <input readOnly value={oneCToken} autoComplete="off" />
          </label>
          <button type="button" className="sto-btn" onClick={() => void navigator.clipboard?.writeText(oneCToken)}>
            Скопировать
          </button>
          <p className="sto-muted">После закрытия он не будет показан повторно.</p>
        </div>
      ) : null}
      <h4>Последние события экспорта</h4>
      {answer?.exports?.length ? (
        <table className="sto-data-table">
          <thead>
            <tr>
              <th>Запись</th>
              <th>Провайдер</th>
              <th>Статус</th>
              <th>Ошибка</th>
            </tr>
          </thead>
          <tbody>
            {answer.exports.slice(0, 12).map((e) => (
              <tr key={e.id}>
                <td>{formatMoscowDateTime(e.scheduledAt)}</td>
                <td>{e.provider}</td>
                <td>{e.status}</td>
                <td>{e.errorCode || '—'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        <p className="sto-muted">Событий экспорта пока нет.</p>
      )}
      <p className="sto-muted">
        STOCRM создаёт заявку, а не бронирует пост автоматически. Любую неопределённую отправку следует проверять вручную, чтобы не создать дубликаты.
      </p>
      <CrmLink href="/partner">Открыть расширенные настройки СТО →</CrmLink>
    </div>
  );
}
