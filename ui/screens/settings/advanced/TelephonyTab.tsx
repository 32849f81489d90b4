// The exchange's signed webhook: its state, a new signing secret shown once, reception on or off.
import { useState } from 'react';
import { CrmLink } from '../../../shared/CrmLink';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { jsonBody, useCrmQuery, type CrmAction } from '../../../shared/useCrm';

interface TelephonyState {
  connected?: boolean;
  enabled?: boolean;
  updatedAt?: string | null;
  endpoint?: string;
}

const TEXTS = { fallback: 'Ошибка сохранения АТС', failed: 'Ошибка сохранения' };

export function TelephonyTab({ action }: { action: CrmAction }) {
  const state = useCrmQuery<TelephonyState>('/partner/native-crm/telephony');
  // Kept until the next key or reception action, or until another tab is chosen (this tab unmounts).
  const [secret, setSecret] = useState('');
  const t = state.data;
  const connected = t?.connected === true;

  const rotate = async () => {
    const question = connected ? 'Перевыпуск ключа немедленно отключит старый webhook. Продолжить?' : 'Создать новый подписанный webhook для АТС?';
    if (!window.confirm(question)) return;
    setSecret('');
    const answer = await action.run<{ signingSecret?: string }>('/partner/native-crm/telephony/rotate', { method: 'POST' }, 'Новый ключ создан. Скопируйте его сейчас.', TEXTS);
    if (answer === undefined) return;
    setSecret(answer?.signingSecret ?? '');
    state.reload();
  };
  const toggle = async () => {
    setSecret('');
    const answer = await action.run('/partner/native-crm/telephony', jsonBody({ enabled: !t?.enabled }, 'PATCH'), 'Состояние шлюза сохранено.', TEXTS);
    if (answer !== undefined) state.reload();
  };

  return (
    <div className="sto-adv-tab">
      <div className="sto-panel-head">
        <h3>Телефония — подписанный webhook</h3>
        <button type="button" className="sto-btn" disabled={action.busy || state.loading} onClick={state.reload}>
          Обновить статус
        </button>
      </div>
      <p className="sto-muted">
        Это шлюз событий завершённых звонков для адаптера АТС. Он не обеспечивает прямой SIP-регистрации и не совершает звонки сам.
      </p>
      {state.error ? <p role="alert" className="sto-alert-danger">Недоступны настройки телефонии</p> : null}
      <p>
        Подключение: <strong>{connected ? (t?.enabled ? 'Приём включён' : 'Приём отключён') : 'Не создано'}</strong> · Тип: GENERIC_SIGNED_JSON
      </p>
      {t?.updatedAt ? <p>{`Настройки изменены: ${formatMoscowDateTime(t.updatedAt)}`}</p> : null}
      <label className="sto-field">
        Webhook URL
        <input readOnly value={t?.endpoint ?? ''} />
      </label>
      <div className="sto-adv-row">
        <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy} onClick={rotate}>
          {connected ? 'Перевыпустить ключ' : 'Создать webhook и ключ'}
        </button>
        {connected ? (
          <button type="button" className="sto-btn" disabled={action.busy} onClick={toggle}>
            {t?.enabled ? 'Выключить приём' : 'Включить приём'}
          </button>
        ) : null}
      </div>
      {secret ? (
        <div className="sto-adv-secret">
          <label className="sto-field">
            Секрет подписи (отображается только один раз)
            <input readOnly value={secret} autoComplete="off" />
          </label>
          <button type="button" className="sto-btn" onClick={() => void navigator.clipboard?.writeText(secret)}>
            Скопировать секрет
          </button>
        </div>
      ) : null}
      <div className="sto-adv-help">
        <h4>Данные для интегратора АТС</h4>
        <p>Метод: POST, Content-Type: application/json. Подпись: HMAC-SHA256 от строки timestamp + "." + исходное тело запроса.</p>
        <p>
          Заголовки: <code>x-kalderovin-timestamp</code> (Unix секунды), <code>x-kalderovin-signature</code> (sha256=hex). Допустимое отклонение времени — 5 минут.
        </p>
        <p>Поля события: eventId, direction, outcome, phone, occurredAt. Дополнительно: durationSeconds, recordingReference, notes.</p>
        <p>Подключение Mango, Novofon или другой конкретной АТС требует адаптера провайдера и его реквизитов.</p>
        <CrmLink href="/telephony">Журнал звонков и расширенные настройки →</CrmLink>
      </div>
    </div>
  );
}
