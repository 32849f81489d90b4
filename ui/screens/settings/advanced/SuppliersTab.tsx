// Supplier API connections: one per directory supplier, keys replaced but never shown, non-secret data
// changed without the keys, on and off, and a check that only searches.
import { useState } from 'react';
import { CrmLink } from '../../../shared/CrmLink';
import { AlertCircleIcon, CheckIcon, PlugIcon, RefreshIcon } from '../../../shared/icons';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { CrmMessages } from '../../../shared/CrmMessages';
import { jsonBody, useCrmAction, useCrmQuery } from '../../../shared/useCrm';
import {
  EMPTY_CONNECTION,
  PROVIDERS,
  connectionBody,
  connectionDataBody,
  credentialsComplete,
  keepsCodes,
  providerInfo,
  type ConnectionForm,
  type ProviderCode,
} from './supplierRules';

interface Connection {
  id: string;
  provider: ProviderCode;
  active: boolean;
  supplier: { id: string; name: string };
  supplierId?: string;
  deliveryId: string | null;
  addressId: string | null;
  paymentId: string | null;
  requisiteId: string | null;
  contactName: string | null;
  contactPhone: string | null;
  updatedAt?: string;
  lastPriceAt?: string | null;
}

type CheckResult = { ok: true; checkedAt: string; offersFound: number } | { ok: false; at: string; message: string };

const refusal = (body: unknown, status: number) => {
  const code = body && typeof body === 'object' ? (body as { error?: unknown }).error : undefined;
  return typeof code === 'string' && code ? code : `Ошибка ${status}`;
};
const TEXTS = { refusal, failed: 'Не удалось выполнить операцию' };

function formOf(c: Connection): ConnectionForm {
  return {
    ...EMPTY_CONNECTION,
    supplierId: c.supplier.id,
    provider: c.provider,
    deliveryId: c.deliveryId ?? '',
    addressId: c.addressId ?? '',
    paymentId: c.paymentId ?? '',
    requisiteId: c.requisiteId ?? '',
    contactName: c.contactName ?? '',
    contactPhone: c.contactPhone ?? '',
  };
}

export function SuppliersTab() {
  const list = useCrmQuery<{ connections: Connection[] }>('/partner/native-crm/stock/supplier-api', { fallback: 'Ошибка API' });
  const directory = useCrmQuery<{ suppliers: { id: string; name: string }[] }>('/partner/native-crm/stock/procurement', { fallback: 'Ошибка API' });
  const action = useCrmAction(TEXTS);
  const [chosenId, setChosenId] = useState('');
  const [form, setForm] = useState<ConnectionForm>(EMPTY_CONNECTION);
  const [article, setArticle] = useState('');
  const [checks, setChecks] = useState<Record<string, CheckResult>>({});

  const connections = list.data?.connections ?? [];
  const suppliers = directory.data?.suppliers ?? [];
  const chosen = connections.find((c) => c.id === chosenId);
  const loading = list.loading || directory.loading;
  const loadError = list.error || directory.error ? 'Не удалось загрузить список поставщиков' : '';
  const set = (patch: Partial<ConnectionForm>) => setForm((current) => ({ ...current, ...patch }));
  const existing = !chosen ? connections.find((c) => c.supplier.id === form.supplierId) : undefined;
  const forget = (id: string) => setChecks(({ [id]: _gone, ...rest }) => rest);

  const choose = (c: Connection | undefined) => {
    action.setError('');
    action.setNotice('');
    setArticle('');
    setChosenId(c?.id ?? '');
    setForm(c ? formOf(c) : EMPTY_CONNECTION);
  };
  const reloadAll = () => {
    list.reload();
    directory.reload();
  };

  const saveKeys = async () => {
    const answer = await action.run<{ connection: Connection }>(
      `/partner/native-crm/stock/supplier-api/connections/${encodeURIComponent(form.supplierId)}`,
      jsonBody(connectionBody(form, chosen ? chosen.active : true), 'PUT'),
      'Ключи сохранены в шифрованном виде. В браузер они повторно не загружаются.',
    );
    list.reload();
    if (!answer) return;
    set({ key1: '', key2: '', password: '' });
    setChosenId(answer.connection.id);
    forget(answer.connection.id);
  };
  const saveData = async () => {
    if (!chosen) return;
    await action.run(`/partner/native-crm/stock/supplier-api/connections/${encodeURIComponent(chosen.id)}`, jsonBody(connectionDataBody(form), 'PATCH'),
      'Параметры подключения обновлены. Секреты не изменены.');
    list.reload();
  };
  const switchActive = async () => {
    if (!chosen || action.busy) return;
    const verb = chosen.active ? 'Отключить' : 'Включить';
    if (!window.confirm(`${verb} подключение ${chosen.supplier.name}? Отключение приостановит поиск и синхронизацию заказов этого поставщика.`)) {
      action.setError('');
      action.setNotice('Изменения отменены');
      return;
    }
    const answer = await action.run(`/partner/native-crm/stock/supplier-api/connections/${encodeURIComponent(chosen.id)}`, jsonBody({ active: !chosen.active }, 'PATCH'),
      chosen.active ? 'Соединение отключено. Ключи сохранены.' : 'Соединение включено. Для проверки выполните тест.');
    if (answer !== undefined) forget(chosen.id);
    list.reload();
  };
  const check = async () => {
    if (!chosen) return;
    const q = article.trim();
    if (q.length < 3) {
      action.setError('Укажите реальный артикул (минимум 3 символа)');
      return;
    }
    const answer = await action.run<{ checkedAt: string; offersFound: number }>(
      `/partner/native-crm/stock/supplier-api/connections/${encodeURIComponent(chosen.id)}/check`,
      jsonBody({ q }),
    );
    if (answer) {
      setChecks((all) => ({ ...all, [chosen.id]: { ok: true, checkedAt: answer.checkedAt, offersFound: answer.offersFound } }));
      action.setNotice(`Поставщик ответил. Предложений: ${answer.offersFound}. Заказ не создавался.`);
    } else {
      setChecks((all) => ({ ...all, [chosen.id]: { ok: false, at: new Date().toISOString(), message: 'failed' } }));
    }
    list.reload();
  };
  const result = chosen ? checks[chosen.id] : undefined;
  const info = providerInfo(form.provider);
  const secret = (label: string, key: 'key1' | 'key2' | 'login' | 'password', type = 'password') => (
    <label className="sto-field">
      {label}
      <input type={type} autoComplete="new-password" value={form[key]} onChange={(e) => set({ [key]: e.target.value })} />
    </label>
  );
  const plain = (label: string, key: keyof ConnectionForm) => (
    <label className="sto-field">
      {label}
      <input value={form[key]} onChange={(e) => set({ [key]: e.target.value })} />
    </label>
  );

  return (
    <div className="sto-adv-tab sto-adv-suppliers">
      <div className="sto-panel-head">
        <h3>
          <PlugIcon size={18} /> Поставщики API
        </h3>
        <button type="button" className="sto-btn" disabled={action.busy || loading} onClick={reloadAll}>
          <RefreshIcon size={16} /> Обновить
        </button>
      </div>
      <p className="sto-muted">Индивидуальные ключи каждого СТО, защищённое хранение и проверка без закупок</p>
      <CrmMessages error={action.error || loadError} notice={action.notice} />
      <div className="sto-adv-providers">
        {PROVIDERS.map((p) => {
          const own = connections.filter((c) => c.provider === p.code);
          const active = own.filter((c) => c.active).length;
          return (
            <div key={p.code} className="sto-adv-provider">
              <strong>{p.name}</strong>
              <small>{own.length ? `${active} активных` : 'Нет подключений'}</small>
              <div className="sto-chips">
                {own.map((c) => (
                  <button key={c.id} type="button" className={c.id === chosenId ? 'active' : ''} onClick={() => choose(c)}>
                    {`${c.supplier.name} · ${c.active ? 'Включён' : 'Выключен'}`}
                  </button>
                ))}
              </div>
            </div>
          );
        })}
      </div>
      <div className="sto-adv-supplier-layout">
        <form className="sto-adv-supplier-form" onSubmit={(e) => e.preventDefault()} autoComplete="off">
          <h4>{chosen ? 'Редактирование подключения' : 'Новое подключение'}</h4>
          <label className="sto-field">
            API-провайдер
            <select value={form.provider} disabled={Boolean(chosen)} onChange={(e) => set({ provider: e.target.value as ProviderCode })}>
              {PROVIDERS.map((p) => (
                <option key={p.code} value={p.code}>{p.name}</option>
              ))}
            </select>
          </label>
          <label className="sto-field">
            Поставщик в базе
            <select value={form.supplierId} disabled={Boolean(chosen)} onChange={(e) => set({ supplierId: e.target.value })}>
              <option value="">Выберите поставщика</option>
              {suppliers.map((s) => (
                <option key={s.id} value={s.id}>{s.name}</option>
              ))}
            </select>
          </label>
          <label className="sto-field">
            Адрес API (зафиксирован в серверном адаптере)
            <input readOnly value={info.address} />
          </label>
          <p className="sto-muted">{`${info.credentials}. Произвольный URL запрещён для защиты ключей.`}</p>
          {form.provider === 'ROSSKO' ? (
            <>
              {secret('KEY1', 'key1')}
              {secret('KEY2', 'key2')}
            </>
          ) : (
            <>
              {form.provider === 'AVTOTO' ? (
                <label className="sto-field">
                  Номер клиента
                  <input type="number" min={1} value={form.userId} onChange={(e) => set({ userId: e.target.value })} />
                </label>
              ) : null}
              {secret(form.provider === 'AUTOPITER' ? 'Клиентский номер' : 'Логин', 'login', 'text')}
              {secret('Пароль', 'password')}
            </>
          )}
          {keepsCodes(form.provider) ? (
            <>
              {plain('Код доставки', 'deliveryId')}
              {plain('Код адреса', 'addressId')}
              {plain('Код оплаты', 'paymentId')}
              {plain('Код реквизитов / самовывоза', 'requisiteId')}
            </>
          ) : null}
          {plain('Контактное лицо', 'contactName')}
          {plain('Контактный телефон', 'contactPhone')}
          {existing ? (
            <p className="sto-adv-note">{`Для выбранного поставщика уже сохранено подключение ${existing.provider}. Откройте его для редактирования.`}</p>
          ) : null}
          <div className="sto-adv-row">
            <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy || !form.supplierId || !credentialsComplete(form) || Boolean(existing)} onClick={saveKeys}>
              {chosen ? 'Обновить ключи' : 'Сохранить подключение'}
            </button>
            {chosen ? (
              <>
                <button type="button" className="sto-btn" disabled={action.busy} onClick={saveData}>
                  Сохранить данные без изменения ключей
                </button>
                <button type="button" className="sto-btn" disabled={action.busy} onClick={switchActive}>
                  {chosen.active ? 'Отключить' : 'Включить'}
                </button>
              </>
            ) : null}
          </div>
          {chosen ? (
            <div className="sto-adv-check">
              <label className="sto-field">
                Артикул для безопасной проверки
                <input maxLength={70} placeholder="Введите реальный артикул" value={article} onChange={(e) => setArticle(e.target.value)} />
              </label>
              <button type="button" className="sto-btn" disabled={action.busy || !chosen.active || article.trim().length < 3} onClick={check}>
                Проверить соединение
              </button>
              {result ? (
                <p className={result.ok ? 'sto-alert-info' : 'sto-alert-danger'}>
                  {result.ok ? <CheckIcon size={14} /> : <AlertCircleIcon size={14} />}
                  {result.ok
                    ? `Проверено, предложений: ${result.offersFound} · ${formatMoscowDateTime(result.checkedAt)}`
                    : `${action.error || 'Ошибка'} · ${formatMoscowDateTime(result.at)}`}
                </p>
              ) : null}
              <p className="sto-muted">{`Последние сохранённые цены: ${chosen.lastPriceAt ? formatMoscowDateTime(chosen.lastPriceAt) : 'Пока нет данных'}. Это не проверка текущей доступности.`}</p>
            </div>
          ) : null}
          <p className="sto-muted">Ключи не возвращаются API и не сохраняются в браузере. Проверка делает только поисковый запрос; товары не покупаются.</p>
          <CrmLink href="/stock/suppliers-api">Перейти к проценке и корзине →</CrmLink>{' '}
          <CrmLink href="/stock/procurement/manage">Справочник поставщиков →</CrmLink>
        </form>
        <aside className="sto-adv-supplier-list">
          <div className="sto-panel-head">
            <h4>Мои подключения</h4>
            <button type="button" className="sto-btn sto-btn-small" onClick={() => choose(undefined)}>
              + Новое
            </button>
          </div>
          {list.loading && !list.data ? <p>Загрузка…</p> : null}
          {connections.length === 0 && list.data ? <p className="sto-muted">Подключений пока нет. Добавьте поставщика и введите выданные им ключи.</p> : null}
          {connections.map((c) => (
            <button key={c.id} type="button" aria-pressed={c.id === chosenId} className="sto-adv-connection" onClick={() => choose(c)}>
              <strong>{c.supplier.name}</strong>
              <span>{providerInfo(c.provider).name}</span>
              <small>{`${c.active ? 'Включено' : 'Выключено'} · Обновлено ${c.updatedAt ? formatMoscowDateTime(c.updatedAt) : ''}`}</small>
            </button>
          ))}
          <p className="sto-muted">Фактическая доступность проверяется отдельно по выбранному артикулу. Успех сохранения ключа сам по себе не означает, что API работает.</p>
        </aside>
      </div>
    </div>
  );
}
