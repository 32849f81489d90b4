// "Расширенные модули и справочники": one register of ten kinds, opened on a kind and a work order by
// the route query. Option sources load once; each failure is an empty list.
import { useMemo, useState } from 'react';
import { useLocation } from 'react-router-dom';
import { CrmMessages } from '../../../shared/CrmMessages';
import { newOperationToken } from '../../../shared/operationToken';
import { platformTexts } from '../../../shared/platformTexts';
import { jsonBody, useCrmAction, useCrmQuery } from '../../../shared/useCrm';
import { KINDS, entryText, kindInfo, routeChoice, saveBody, type RegisterKind, type RegisterRecord } from './registerKinds';
import { RegisterForm } from './RegisterForm';
import { RegisterJournal } from './RegisterJournal';
import { listOf, type CustomerOption, type ItemOption, type LeadOption, type OptionLists, type OrderOption, type PaymentOption } from './registerOptions';

const SAVE_LABEL: Partial<Record<RegisterKind, string>> = {
  LOCATION: 'Установить ячейку',
  LOYALTY: 'Провести операцию по бонусам',
  FISCAL_PREP: 'Создать НЕФИСКАЛЬНЫЙ черновик',
};

/** Russian texts for the refusals the register's server gives. */
const ERRORS = {
  INVALID_VIN: 'VIN должен состоять из 17 символов без букв I, O и Q',
  ORDER_NOT_FOUND: 'Заказ-наряд не найден в этом СТО',
  ORDER_NOT_CLOSED: 'Рекламация возможна только по закрытому заказ-наряду',
  PAYMENT_NOT_FOUND: 'Платёж не найден в выбранном заказ-наряде',
  FISCAL_AMOUNT_EXCEEDS_PAYMENT: 'Сумма черновика больше суммы платежа',
  CUSTOMER_NOT_FOUND: 'Клиент не найден в этом СТО',
  LEAD_NOT_FOUND: 'Обращение не найдено в этом СТО',
  STOCK_ITEM_NOT_FOUND: 'Складская позиция не найдена',
  LOYALTY_BALANCE_TOO_LOW: 'Недостаточно баллов: баланс не может стать отрицательным',
  TOKEN_REUSED: 'Эта операция уже проведена с другими данными',
  MARK_CODE_EXISTS: 'Этот код маркировки уже учтён',
  STATUS_TRANSITION_NOT_ALLOWED: 'Такой переход статуса недоступен',
};

function uuidOrFailure(): string | null {
  try {
    return newOperationToken();
  } catch {
    return null;
  }
}

function initialValues(kind: RegisterKind, orderId: string): Record<string, string> {
  return orderId && kindInfo(kind).fields.some((f) => f.key === 'orderId') ? { orderId } : {};
}

export function RegistersPanel() {
  const location = useLocation();
  // The route query is read once, when the screen opens.
  const start = useMemo(() => routeChoice(location.search), []);
  const [kind, setKind] = useState<RegisterKind>(start.kind);
  const [values, setValues] = useState<Record<string, string>>(() => initialValues(start.kind, start.orderId));
  const [loyaltyToken, setLoyaltyToken] = useState(() => uuidOrFailure());
  const [query, setQuery] = useState('');
  const [found, setFound] = useState<RegisterRecord[] | null>(null);
  const [scan, setScan] = useState('');
  const [scanned, setScanned] = useState('');
  const action = useCrmAction({ errors: ERRORS });

  const records = useCrmQuery<{ items: RegisterRecord[] }>('/partner/native-crm/advanced');
  const orders = useCrmQuery<unknown>('/partner/native-crm/orders');
  const customers = useCrmQuery<unknown>('/partner/native-crm/customers');
  const stock = useCrmQuery<unknown>('/partner/native-crm/stock');
  const leads = useCrmQuery<unknown>('/partner/native-crm/leads');
  const paymentsPath = kind === 'FISCAL_PREP' && values.orderId ? `/partner/native-crm/orders/${encodeURIComponent(values.orderId)}/payments` : null;
  const payments = useCrmQuery<unknown>(paymentsPath);
  const balancePath = kind === 'LOYALTY' && values.customerId ? `/partner/native-crm/advanced/loyalty/balance/${encodeURIComponent(values.customerId)}` : null;
  const balance = useCrmQuery<{ balance: number }>(balancePath);

  const lists: OptionLists = {
    orders: listOf<OrderOption>(orders.data),
    payments: listOf<PaymentOption>(payments.data, 'entries'),
    customers: listOf<CustomerOption>(customers.data),
    leads: listOf<LeadOption>(leads.data),
    items: listOf<ItemOption>(stock.data),
  };
  const customerNames = useMemo(() => new Map(lists.customers.map((c) => [c.id, c.name])), [customers.data]);
  const all = records.data?.items ?? [];
  const ofKind = useMemo(() => all.filter((r) => r.kind === kind), [records.data, kind]);
  const info = kindInfo(kind);

  const reloadRecords = () => {
    records.reload();
    balance.reload();
  };
  const chooseKind = (next: RegisterKind) => {
    setKind(next);
    setValues({});
    setFound(null);
    setScanned('');
    action.setError('');
    action.setNotice('');
  };
  const change = (key: string, value: string) => {
    setValues((current) => {
      const next = { ...current, [key]: value };
      if (key === 'orderId' && current.orderId !== value) delete next.paymentId;
      if (key === 'paymentId') {
        const payment = lists.payments.find((p) => p.id === value);
        if (payment) {
          next.amountRub = String(payment.amountRub);
          next.fiscalOperation = payment.kind === 'REFUND' ? 'REFUND' : 'SALE';
        }
      }
      return next;
    });
  };

  const save = async () => {
    if (action.busy) return;
    action.setError('');
    action.setNotice('');
    if (kind === 'LOYALTY' && !loyaltyToken) {
      action.setError(platformTexts().noSecureIds);
      return;
    }
    const built = saveBody(kind, values, loyaltyToken ?? '');
    if (!built.ok) {
      action.setError(built.message);
      return;
    }
    const saved = await action.run('/partner/native-crm/advanced', jsonBody(built.body), 'Запись сохранена во внутренней CRM. Внешние операции не выполнялись.', {
      fallback: 'Не удалось сохранить запись: проверьте поля и связи',
      failed: 'Неизвестная ошибка',
    });
    if (saved === undefined) return;
    setValues({});
    setLoyaltyToken(uuidOrFailure());
    reloadRecords();
  };
  const move = async (record: RegisterRecord, status: string) => {
    const saved = await action.run(`/partner/native-crm/advanced/${encodeURIComponent(record.id)}/status`, jsonBody({ status }, 'PATCH'),
      'Статус обновлён во внутренней CRM', { fallback: 'Не удалось обновить', failed: 'Ошибка' });
    if (saved !== undefined) reloadRecords();
  };
  const search = async () => {
    const q = query.trim();
    const answer = await action.run<{ items: RegisterRecord[] }>(`/partner/native-crm/advanced/lookup?kind=${encodeURIComponent(kind)}&q=${encodeURIComponent(q)}`, {}, undefined,
      { fallback: 'Поиск недоступен', refusal: () => 'Поиск недоступен', failed: 'Ошибка поиска' });
    if (answer) setFound(answer.items.filter((r) => r.kind === kind));
  };
  const lookItem = async () => {
    const code = scan.trim();
    const answer = await action.run<{ item: ItemOption }>(`/partner/native-crm/stock/lookup?code=${encodeURIComponent(code)}`, {}, undefined,
      { refusal: () => 'Товар по коду не найден', failed: 'Ошибка поиска' });
    if (!answer?.item) return;
    change('itemId', answer.item.id);
    setScanned(`${answer.item.sku} · ${answer.item.title} · ячейка: ${answer.item.locationCode || 'не назначена'}`);
  };

  const searchable = kind === 'VIN_REFERENCE' || kind === 'LABOR_NORM';
  const loadError = records.error ? 'Не удалось загрузить расширенные модули' : '';
  return (
    <section className="sto-panel sto-adv-registers">
      <h2>Расширенные модули и справочники</h2>
      <p>
        Единый кабинет для нормативов, диагностики, рекламаций, бонусов, черновиков кассы и ЭДО, внутреннего учёта сообщений, маркировки и складских ячеек. Данные доступны только этому СТО.
      </p>
      <p className="sto-adv-warning">
        Внешние лицензированные VIN-каталоги, касса/ОФД, операторы мессенджеров, ГИС МТ и ЭДО пока не подключены. Внутренний журнал не заменяет юридически значимый документ, фискальный чек или проверку маркировки.
      </p>
      <CrmMessages error={action.error || loadError} notice={action.notice} />
      <div className="sto-adv-kinds" role="group" aria-label="Модули">
        {KINDS.map((k) => (
          <button key={k.kind} type="button" className={k.kind === kind ? 'chosen' : ''} aria-pressed={k.kind === kind} onClick={() => chooseKind(k.kind)}>
            {k.title}
          </button>
        ))}
      </div>
      {searchable ? (
        <div className="sto-adv-search">
          <h3>Поиск по своему справочнику</h3>
          <div className="sto-adv-row">
            <input aria-label="Поисковый запрос по справочнику" placeholder={kind === 'VIN_REFERENCE' ? 'VIN, OEM или артикул' : 'Марка, модель или работа'}
              value={query} onChange={(e) => setQuery(e.target.value)} />
            <button type="button" className="sto-btn" disabled={action.busy || query.trim().length < 2} onClick={search}>
              Найти
            </button>
          </div>
          <p className="sto-muted">Результаты из собственного справочника, не из лицензированных VIN-каталогов.</p>
          {found?.map((record) => (
            <p key={record.id} className="sto-adv-found">
              {Object.entries(record.payload)
                .filter(([key]) => key !== 'kind')
                .map(([key, value]) => `${key}: ${entryText(value)}`)
                .join(' · ')}
            </p>
          ))}
        </div>
      ) : null}
      {kind === 'LOCATION' ? (
        <div className="sto-adv-search">
          <h3>Сканирование товара</h3>
          <form className="sto-adv-row" onSubmit={(e) => { e.preventDefault(); if (scan.trim().length >= 2) void lookItem(); }}>
            <input aria-label="Штрихкод или SKU" placeholder="Сканируйте штрихкод или введите SKU" value={scan} onChange={(e) => setScan(e.target.value)} />
            <button type="submit" className="sto-btn" disabled={scan.trim().length < 2}>
              Найти товар
            </button>
          </form>
          {scanned ? <p>{scanned}</p> : null}
        </div>
      ) : null}
      <div className="sto-adv-form">
        <h3>{info.title}</h3>
        <p className="sto-muted">{info.description}</p>
        {kind === 'LOYALTY' && values.customerId ? (
          <p>
            Текущий баланс клиента: <strong>{balance.data && !balance.loading ? `${balance.data.balance} баллов` : 'Загрузка…'}</strong>. Списание уменьшит только бонусный баланс; оплату и скидки не изменит.
          </p>
        ) : null}
        <RegisterForm info={info} values={values} lists={lists} onChange={change} />
        <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy} onClick={save}>
          {action.busy ? 'Сохранение…' : SAVE_LABEL[kind] ?? 'Сохранить в CRM'}
        </button>
      </div>
      <RegisterJournal kind={kind} records={ofKind} customerNames={customerNames} busy={action.busy} onStatus={move} />
    </section>
  );
}
