import { useState } from 'react';
import { SITE_ORIGIN } from '../../core';
import { CrmLink } from '../../shared/CrmLink';
import { formatMoscowTime } from '../../shared/moscowTime';
import { CrmRequestError, crmJson, failureText, jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { onecRefusal, onecStatusText, type OnecStatus } from './crmLabels';

const POLL_MS = 20_000;

export function OnecPanel({ provider, onChanged }: { provider: string; onChanged: () => void }) {
  const [mode, setMode] = useState<'LOCAL' | 'FRESH'>('LOCAL');
  const status = useCrmQuery<OnecStatus>('/partner/crm/1c/status', { intervalMs: POLL_MS });
  const action = useCrmAction({ failed: 'Ошибка подключения' });
  const [code, setCode] = useState<{ code: string; expiresAt: string } | null>(null);
  const [probe, setProbe] = useState({ url: '', login: '', password: '' });
  const [probing, setProbing] = useState(false);
  const [probeError, setProbeError] = useState('');
  const [probeNotice, setProbeNotice] = useState('');

  const quickStart = async () => {
    if (action.busy) return;
    const texts = { refusal: onecRefusal('Не получилось создать код подключения') };
    const ask = (replace: boolean) =>
      action.run<{ code: string; expiresAt: string }>('/partner/crm/1c/quick-start', jsonBody({ provider, replace }), undefined, texts);
    let answer: { code: string; expiresAt: string } | undefined;
    // A replacement is asked for by a refusal the user confirms; the refusal itself is no error.
    try {
      answer = await crmJson<{ code: string; expiresAt: string }>('/partner/crm/1c/quick-start', jsonBody({ provider, replace: false }), texts);
    } catch (failure) {
      if (failure instanceof CrmRequestError && failure.code === 'CONFIRM_PROVIDER_REPLACE') {
        if (!window.confirm('Заменить текущую CRM? Старые записи останутся в истории и потребуют сверки.')) return;
        answer = await ask(true);
      } else {
        action.setError(failure instanceof CrmRequestError ? failure.message : failureText(failure, 'Ошибка подключения'));
        return;
      }
    }
    if (!answer) return;
    setCode(answer);
    action.setNotice('Код готов. Введите его в установщике на компьютере, где запускаете 1С.');
    status.reload();
    onChanged();
  };

  const runProbe = async () => {
    if (probing) return;
    setProbing(true);
    setProbeError('');
    setProbeNotice('');
    try {
      const answer = await crmJson<{ documents?: unknown[] }>('/partner/crm/1c/cloud-probe', jsonBody(probe), {
        refusal: onecRefusal('Не удалось проверить доступ к 1С'),
      });
      const count = Array.isArray(answer?.documents) ? answer.documents.length : 0;
      setProbeNotice(`OData доступен, видов документов: ${count}. Пока это только проверка чтения — запись включится после проверки адаптера.`);
    } catch (failure) {
      setProbeError(failure instanceof CrmRequestError ? failure.message : failureText(failure, 'Ошибка проверки'));
    } finally {
      setProbe((p) => ({ ...p, password: '' }));
      setProbing(false);
    }
  };

  const s = status.data;
  const ready = s?.provider === provider && s.agentOnline && s.connectionStatus === 'CONFIGURED';
  return (
    <div className="sto-partner-onec" aria-label="Подключить 1С" role="group">
      <h3>Подключить 1С</h3>
      <div className="sto-partner-modes">
        <button type="button" aria-pressed={mode === 'LOCAL'} onClick={() => setMode('LOCAL')}>
          1С на компьютере
        </button>
        <button type="button" aria-pressed={mode === 'FRESH'} onClick={() => setMode('FRESH')}>
          1С:Фреш
        </button>
      </div>
      {mode === 'LOCAL' ? (
        <>
          <p>
            Статус: <b>{onecStatusText(s, provider)}</b>
          </p>
          {ready ? (
            <p>
              Свежих свободных интервалов из CRM: <b>{s?.crmSlotCount ?? 0}</b>. Для онлайн-записи модуль 1С должен предоставлять календарь{' '}
              <code>/availability</code>.
            </p>
          ) : null}
          {s?.agent?.lastError ? <p role="alert">{s.agent.lastError}</p> : null}
          <ol>
            <li>
              <CrmLink href={`${SITE_ORIGIN}/downloads/kalderovin-1c-connector.zip`}>Скачайте коннектор Windows</CrmLink>, распакуйте ZIP и
              запустите <code>Setup.cmd</code>.
            </li>
            <li>Программа найдёт зарегистрированные базы 1С. Выберите нужную.</li>
            <li>Введите код, который получите здесь.</li>
          </ol>
          <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy} onClick={() => void quickStart()}>
            {action.busy ? 'Создаём…' : 'Получить код подключения'}
          </button>
          <button type="button" className="sto-btn" onClick={status.reload}>
            Обновить статус
          </button>
          {code ? (
            <div className="sto-partner-code">
              <output className="sto-partner-code-value">{code.code}</output>
              <p>До {formatMoscowTime(code.expiresAt)}. Код одноразовый. Не сообщайте его посторонним.</p>
              <button type="button" className="sto-btn" onClick={() => void navigator.clipboard?.writeText(code.code).catch(() => undefined)}>
                Скопировать
              </button>
            </div>
          ) : null}
          <p className="sto-muted">
            Обнаружение базы автоматическое. Для создания заказ-нарядов потребуется совместимый адаптер конфигурации 1С. Если он не найден,
            мастер покажет причину, но не будет создавать документы наугад.
          </p>
          {action.error ? <p role="alert" className="sto-alert-danger">{action.error}</p> : null}
          {action.notice ? <p role="status" className="sto-alert-info">{action.notice}</p> : null}
        </>
      ) : (
        <>
          <p className="sto-muted">Проверяем опубликованный интерфейс OData 1С:Фреш без сохранения пароля. Это ещё не включение записи.</p>
          <label className="sto-field">
            Ссылка на OData 1С:Фреш
            <input
              placeholder="https://1cfresh.com/a/ea/123456/odata/standard.odata"
              value={probe.url}
              onChange={(e) => setProbe({ ...probe, url: e.target.value })}
            />
          </label>
          <label className="sto-field">
            Логин 1С
            <input value={probe.login} onChange={(e) => setProbe({ ...probe, login: e.target.value })} />
          </label>
          <label className="sto-field">
            Пароль 1С
            <input type="password" value={probe.password} onChange={(e) => setProbe({ ...probe, password: e.target.value })} />
          </label>
          <button
            type="button"
            className="sto-btn sto-btn-primary"
            disabled={probing || !probe.url || !probe.login || !probe.password}
            onClick={() => void runProbe()}
          >
            {probing ? 'Проверяем…' : 'Проверить базу'}
          </button>
          {probeError ? <p role="alert" className="sto-alert-danger">{probeError}</p> : null}
          {probeNotice ? <p role="status" className="sto-alert-info">{probeNotice}</p> : null}
        </>
      )}
    </div>
  );
}
