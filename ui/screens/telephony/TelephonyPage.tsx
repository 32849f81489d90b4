import { useMemo, useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { RefreshIcon } from '../../shared/icons';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { CallCard } from './CallCard';
import { CallJournal } from './CallJournal';
import { CallStats } from './CallStats';
import { IntegrationFormat } from './IntegrationFormat';
import { WebhookPanel } from './WebhookPanel';
import { NO_FILTERS, countersOf, filterIndexed, indexCalls, type Call, type JournalFilters, type TelephonyState } from './callJournal';
import './telephony.css';

const STATE_PATH = '/partner/native-crm/telephony';
const CALLS_PATH = '/partner/native-crm/telephony/calls';

export default function TelephonyPage() {
  const state = useCrmQuery<TelephonyState>(STATE_PATH, { fallback: 'Не удалось загрузить настройки АТС' });
  const journal = useCrmQuery<{ calls: Call[] }>(CALLS_PATH, { fallback: 'Журнал недоступен', failed: 'Ошибка журнала' });
  const action = useCrmAction({ fallback: 'Не удалось обновить интеграцию', failed: 'Ошибка' });
  const [filters, setFilters] = useState<JournalFilters>(NO_FILTERS);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [secret, setSecret] = useState('');

  const calls = useMemo(() => journal.data?.calls ?? [], [journal.data]);
  const index = useMemo(() => indexCalls(calls), [calls]);
  const shown = useMemo(() => filterIndexed(index, filters), [index, filters]);
  const counters = useMemo(() => countersOf(calls), [calls]);
  const selected = shown.find((call) => call.id === selectedId) ?? shown[0];

  const rotate = async () => {
    if (action.busy || !state.data) return;
    setSecret('');
    action.setError('');
    action.setNotice('');
    if (state.data.connected && !window.confirm('Новый ключ сразу отключит старый. Продолжить?')) return;
    const answer = await action.run<TelephonyState & { signingSecret?: string }>(
      `${STATE_PATH}/rotate`,
      jsonBody({}),
      'Ключ выпущен. Сохраните его сейчас — повторно он не показывается.',
    );
    if (answer) {
      setSecret(answer.signingSecret ?? '');
      state.reload();
    }
  };

  const toggle = async () => {
    if (action.busy || !state.data) return;
    setSecret('');
    const answer = await action.run(STATE_PATH, jsonBody({ enabled: !state.data.enabled }, 'PATCH'), 'Настройки сохранены.');
    if (answer) state.reload();
  };

  const error = action.error || state.error || journal.error;
  return (
    <main className="sto-telephony-page">
      <nav className="sto-breadcrumbs" aria-label="Навигация">
        <CrmLink href="/">CRM</CrmLink> / <CrmLink href="/leads">Воронка</CrmLink> / <CrmLink href="/staff/manage">Сотрудники</CrmLink>
      </nav>
      <header className="sto-page-head">
        <div>
          <h1>Телефония</h1>
          <p className="sto-muted">Журнал звонков, пропущенные обращения и интеграция с АТС</p>
        </div>
        <button type="button" className="sto-btn" onClick={journal.reload} disabled={journal.loading}>
          <RefreshIcon size={16} /> Обновить журнал
        </button>
      </header>
      <section className="sto-telephony-counters" aria-label="Показатели звонков">
        <div>
          <span>Входящие</span>
          <strong>{counters.inbound}</strong>
        </div>
        <div>
          <span>Пропущенные</span>
          <strong>{counters.missed}</strong>
        </div>
        <div>
          <span>Среднее ожидание</span>
          <strong>Нет данных</strong>
        </div>
        <div>
          <span>Конверсия в запись</span>
          <strong>{counters.conversion}</strong>
        </div>
        <div>
          <span>Активные операторы</span>
          <strong>Нет данных</strong>
        </div>
      </section>
      <div className="sto-telephony-grid">
        <CallJournal
          calls={shown}
          filters={filters}
          onFilters={setFilters}
          selectedId={selected?.id ?? null}
          onSelect={setSelectedId}
          connected={state.data?.connected}
          loading={journal.loading}
        />
        <div className="sto-telephony-side">
          <CallCard call={selected} calls={calls} />
          <CallStats calls={calls} />
        </div>
      </div>
      <p className="sto-muted sto-telephony-note">
        Универсальный защищённый шлюз для подключения АТС через собственный адаптер или интегратора. Сейчас реализован приём
        завершённых событий звонков, а не прямое подключение к конкретному оператору. Звонки автоматически не совершаются.
      </p>
      <CrmMessages error={error} notice={action.notice} />
      <div className="sto-telephony-grid">
        <WebhookPanel state={state.data} secret={secret} busy={action.busy} onRotate={rotate} onToggle={toggle} />
        <IntegrationFormat />
      </div>
    </main>
  );
}
