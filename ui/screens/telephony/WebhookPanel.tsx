import type { TelephonyState } from './callJournal';

interface Props {
  state: TelephonyState | undefined;
  secret: string;
  busy: boolean;
  onRotate: () => void;
  onToggle: () => void;
}

export function WebhookPanel({ state, secret, busy, onRotate, onToggle }: Props) {
  const stateText = !state ? 'Загрузка…' : !state.connected ? 'Не настроено' : state.enabled ? 'Включено' : 'Выключено';
  const copy = () => {
    void navigator.clipboard?.writeText(secret).catch(() => undefined);
  };
  return (
    <section className="sto-panel sto-telephony-webhook" aria-label="Подключение СТО">
      <h2>Подключение СТО</h2>
      <p>
        Состояние: <strong>{stateText}</strong>
      </p>
      {state?.endpoint ? (
        <label className="sto-field">
          Адрес вебхука
          <input readOnly value={state.endpoint} />
        </label>
      ) : null}
      {secret ? (
        <div className="sto-telephony-secret">
          <p>Одноразовый секрет подписи — скопируйте и сохраните в настройках АТС.</p>
          <label className="sto-field">
            Одноразовый секрет
            <input readOnly value={secret} />
          </label>
          <button type="button" className="sto-btn" onClick={copy}>
            Копировать секрет
          </button>
        </div>
      ) : null}
      <div className="sto-telephony-actions">
        <button type="button" className="sto-btn sto-btn-primary" disabled={busy || !state} onClick={onRotate}>
          {state?.connected ? 'Перевыпустить ключ' : 'Создать подключение и ключ'}
        </button>
        {state?.connected ? (
          <button type="button" className="sto-btn" disabled={busy} onClick={onToggle}>
            {state.enabled ? 'Отключить приём' : 'Включить приём'}
          </button>
        ) : null}
      </div>
      <p className="sto-muted">
        Настройки доступны только владельцу СТО. Перевыпуск отключает старый ключ. Не отправляйте секрет в переписке и не
        размещайте его в публичных файлах.
      </p>
    </section>
  );
}
