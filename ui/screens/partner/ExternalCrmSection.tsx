import { useEffect, useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { OnecPanel } from './OnecPanel';
import { NATIVE_BOOKING_FIRST, PROVIDERS, crmStatusLabel, providerLabel } from './crmLabels';
import { normaliseTenantHost } from './profileModel';

interface CrmAnswer {
  connection: { provider: string; tenantHost: string | null; boardId: number | null; status: string } | null;
  exports: { id: string; requestId: string; scheduledAt: string | null; status: string; provider: string }[];
}

const STOCRM_DOMAIN = 'stocrm.local';

const CONNECT_REFUSALS: Record<string, string> = {
  BAD_STOCRM_DOMAIN: `Укажите поддомен вашего СТО в STOCRM, например motor.${STOCRM_DOMAIN}`,
  DISABLE_NATIVE_CRM_FIRST: NATIVE_BOOKING_FIRST,
};

export function ExternalCrmSection() {
  const crm = useCrmQuery<CrmAnswer>('/partner/crm', { fallback: 'Не удалось загрузить настройки CRM', failed: 'Ошибка соединения' });
  const action = useCrmAction();
  const [provider, setProvider] = useState('STOCRM');
  const [host, setHost] = useState('');
  const [board, setBoard] = useState('');
  const [sid, setSid] = useState('');
  const connection = crm.data?.connection ?? null;

  useEffect(() => {
    if (!connection) return;
    setProvider(connection.provider);
    setHost(connection.tenantHost ?? '');
    setBoard(connection.boardId ? String(connection.boardId) : '');
  }, [connection]);

  const choose = (code: string) => {
    setProvider(code);
    action.setError('');
    action.setNotice('');
  };

  const connect = async () => {
    const answer = await action.run(
      '/partner/crm',
      jsonBody({ provider: 'STOCRM', tenantHost: normaliseTenantHost(host), boardId: Number(board), sid: sid.trim() }, 'PUT'),
      'STOCRM подключена для передачи новых согласованных заявок.',
      {
        refusal: (body) => CONNECT_REFUSALS[(body as { error?: string } | null)?.error ?? ''] ?? 'Не удалось сохранить подключение. Проверьте настройки.',
        failed: 'Ошибка сохранения',
      },
    );
    setSid('');
    if (answer) crm.reload();
  };

  const disconnect = async () => {
    if (!window.confirm('Отключить CRM? Уже переданные записи останутся в её базе.')) return;
    const answer = await action.run('/partner/crm', { method: 'DELETE' }, 'Подключение удалено. Ранее переданные записи сохранены.', {
      fallback: 'Не удалось отключить CRM',
      failed: 'Ошибка отключения',
    });
    if (answer !== undefined) {
      setHost('');
      setBoard('');
      setSid('');
      crm.reload();
    }
  };

  const retry = async (id: string) => {
    const answer = await action.run(`/partner/crm/exports/${encodeURIComponent(id)}/retry`, { method: 'POST' }, undefined, {
      fallback: 'Повторная отправка недоступна',
      refusal: () => 'Повторная отправка недоступна',
    });
    if (answer !== undefined) crm.reload();
  };

  const boardValid = /^\d+$/.test(board.trim()) && Number(board) >= 1;
  const isOnec = provider !== 'STOCRM';
  return (
    <section id="crm-integrations" className="sto-panel" aria-label="CRM: синхронизация записей на ремонт">
      <h2>CRM: синхронизация записей на ремонт</h2>
      <p className="sto-muted">Подключите существующую программу автосервиса. Доступны STOCRM, 1С:Альфа-Авто и 1С:Автосервис.</p>
      <div className="sto-partner-modes">
        {PROVIDERS.map(([code, label]) => (
          <button key={code} type="button" aria-pressed={provider === code} onClick={() => choose(code)}>
            {label}
          </button>
        ))}
      </div>
      {connection ? (
        <p>
          Подключение: {providerLabel(connection.provider)} · {crmStatusLabel(connection.status)}
        </p>
      ) : null}
      {!isOnec ? (
        <div className="sto-partner-stocrm">
          <p className="sto-muted">STOCRM принимает заявку через официальный API, но свободное время и пост СТО подтверждает отдельно.</p>
          <label className="sto-field">
            Поддомен STOCRM
            <input placeholder={`motor.${STOCRM_DOMAIN}`} value={host} onChange={(e) => setHost(e.target.value)} />
          </label>
          <label className="sto-field">
            ID воронки (BOARD_ID)
            <input type="number" min={1} step={1} placeholder="123" value={board} onChange={(e) => setBoard(e.target.value)} />
          </label>
          <label className="sto-field">
            Ключ API (SID)
            <input type="password" placeholder="Ключ SID" value={sid} onChange={(e) => setSid(e.target.value)} />
          </label>
          <p className="sto-muted">Ключ хранится на сервере в зашифрованном виде. При перенастройке введите SID снова.</p>
        </div>
      ) : (
        <div className="sto-partner-onec-intro">
          <p>
            {providerLabel(provider)}: мастер сам настроит канал обмена. С совместимой базой 1С поддерживается передача заявок; если адаптер
            для заказ-нарядов недоступен, сервис покажет, что требуется подключить.
          </p>
          <p className="sto-partner-box">
            Для локальной 1С: установите коннектор, выберите обнаруженную базу и введите одноразовый код. Адреса API и ключи вручную вводить не
            нужно.
          </p>
          <OnecPanel key={provider} provider={provider} onChanged={crm.reload} />
        </div>
      )}
      <div className="sto-partner-crm-actions">
        {!isOnec ? (
          <button
            type="button"
            className="sto-btn sto-btn-primary"
            disabled={action.busy || !host.trim() || !board.trim() || !sid.trim() || !boardValid}
            onClick={() => void connect()}
          >
            {action.busy ? 'Сохраняем…' : 'Подключить STOCRM'}
          </button>
        ) : null}
        {connection ? (
          <button type="button" className="sto-btn" disabled={action.busy} onClick={() => void disconnect()}>
            Отключить
          </button>
        ) : null}
        <button type="button" className="sto-btn" onClick={crm.reload}>
          Обновить
        </button>
      </div>
      {crm.error ? <p role="alert" className="sto-alert-danger">{crm.error}</p> : null}
      {action.error ? <p role="alert" className="sto-alert-danger">{action.error}</p> : null}
      {action.notice ? <p role="status" className="sto-alert-info">{action.notice}</p> : null}
      <h3>История синхронизации</h3>
      <p className="sto-muted">Передача записи в CRM не означает автоматического резервирования рабочего поста.</p>
      {(crm.data?.exports ?? []).length === 0 ? <p className="sto-muted">Записей для передачи пока нет.</p> : null}
      <ul className="sto-partner-exports">
        {(crm.data?.exports ?? []).map((e) => (
          <li key={e.id}>
            <CrmLink href={`/requests/${encodeURIComponent(e.requestId)}`}>Заявка {e.requestId.slice(0, 8)}</CrmLink>{' '}
            <span>
              {formatMoscowDateTime(e.scheduledAt)} · {crmStatusLabel(e.status)}
            </span>
            {e.status === 'FAILED' && e.provider === 'STOCRM' ? (
              <button type="button" className="sto-btn" disabled={action.busy} onClick={() => void retry(e.id)}>
                Повторить
              </button>
            ) : null}
          </li>
        ))}
      </ul>
    </section>
  );
}
