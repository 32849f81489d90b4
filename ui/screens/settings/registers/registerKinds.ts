// The register's kinds, their fields and status buttons, and the pure steps of the screen: the route
// query, the save body with its required-field check, the loyalty chips and the document draft.

export type RegisterKind =
  | 'VIN_REFERENCE'
  | 'LABOR_NORM'
  | 'FISCAL_PREP'
  | 'COMMUNICATION'
  | 'DIAGNOSTIC'
  | 'WARRANTY'
  | 'LOYALTY'
  | 'DOCUMENT'
  | 'MARKING'
  | 'LOCATION';

export type OptionSource = 'orders' | 'closedOrders' | 'payments' | 'customers' | 'leads' | 'items';

export interface RegisterField {
  key: string;
  label: string;
  type: 'text' | 'number' | 'select';
  optional?: boolean;
  /** Fixed options of a select. */
  options?: readonly (readonly [string, string])[];
  /** Options of a select taken from loaded records. */
  source?: OptionSource;
}

export interface KindInfo {
  kind: RegisterKind;
  title: string;
  description: string;
  fields: readonly RegisterField[];
}

const text = (key: string, label: string): RegisterField => ({ key, label, type: 'text' });
const number = (key: string, label: string): RegisterField => ({ key, label, type: 'number' });
const fromSource = (key: string, label: string, source: OptionSource, optional = false): RegisterField => ({
  key,
  label,
  type: 'select',
  source,
  optional,
});
const choice = (key: string, label: string, options: readonly (readonly [string, string])[]): RegisterField => ({
  key,
  label,
  type: 'select',
  options,
});

export const KINDS: readonly KindInfo[] = [
  {
    kind: 'VIN_REFERENCE',
    title: 'VIN / OEM',
    description: 'Локальный справочник артикулов. Не является лицензированным TecDoc/Laximo и не проверяет применимость автоматически.',
    fields: [text('vin', 'VIN (17 символов)'), text('brand', 'Марка детали'), text('article', 'Артикул'), text('oem', 'Оригинальный номер (OEM)')],
  },
  {
    kind: 'LABOR_NORM',
    title: 'Нормо-часы',
    description: 'Собственные нормативы работы СТО. Не официальные нормы производителя.',
    fields: [text('make', 'Марка автомобиля'), text('model', 'Модель'), text('job', 'Операция'), number('minutes', 'Длительность, минуты')],
  },
  {
    kind: 'FISCAL_PREP',
    title: 'Касса',
    description: 'Подготовка фискальной операции по внутреннему платежу. Чек НЕ создан и НЕ отправлен в ОФД.',
    fields: [
      fromSource('orderId', 'Заказ-наряд', 'orders'),
      fromSource('paymentId', 'Внутренний платёж', 'payments'),
      number('amountRub', 'Сумма ₽'),
      choice('fiscalOperation', 'Тип операции', [
        ['SALE', 'Приход'],
        ['REFUND', 'Возврат'],
      ]),
    ],
  },
  {
    kind: 'COMMUNICATION',
    title: 'Переписка',
    description: 'Журнал контактов MAX, Telegram, WhatsApp и email. Сообщения НЕ отправляются отсюда.',
    fields: [
      fromSource('customerId', 'Клиент', 'customers', true),
      fromSource('leadId', 'Обращение', 'leads', true),
      choice('channel', 'Канал', [
        ['PHONE', 'Телефон'],
        ['EMAIL', 'Email'],
        ['MAX', 'MAX'],
        ['TELEGRAM', 'Telegram'],
        ['WHATSAPP', 'WhatsApp'],
      ]),
      choice('direction', 'Направление', [
        ['INBOUND', 'Входящее'],
        ['OUTBOUND', 'Исходящее'],
      ]),
      text('summary', 'Содержание'),
    ],
  },
  {
    kind: 'DIAGNOSTIC',
    title: 'Диагностика',
    description: 'Структурированные замечания по заказ-нарядам с приоритетами.',
    fields: [
      fromSource('orderId', 'Заказ-наряд', 'orders'),
      text('category', 'Узел / система'),
      text('finding', 'Обнаружено'),
      choice('severity', 'Срочность', [
        ['OK', 'Исправно'],
        ['NOTE', 'Требует внимания'],
        ['URGENT', 'Срочно'],
      ]),
    ],
  },
  {
    kind: 'WARRANTY',
    title: 'Гарантии',
    description: 'Рекламации по закрытым заказ-нарядам, рассмотрение и решение.',
    fields: [fromSource('orderId', 'Закрытый заказ-наряд', 'closedOrders'), text('reason', 'Причина обращения')],
  },
  {
    kind: 'LOYALTY',
    title: 'Бонусы',
    description: 'Внутреннее ручное начисление баллов. Не скидка, не платёж и не автоматическое начисление.',
    fields: [
      fromSource('customerId', 'Клиент', 'customers'),
      choice('operation', 'Тип операции', [
        ['ACCRUAL', 'Начисление'],
        ['REDEEM', 'Списание (внутри CRM)'],
      ]),
      number('points', 'Количество баллов'),
      text('reason', 'Основание операции'),
    ],
  },
  {
    kind: 'DOCUMENT',
    title: 'ЭДО',
    description: 'Черновики УПД, актов и счетов. Документы НЕ подписаны и НЕ отправлены оператору ЭДО.',
    fields: [
      choice('docType', 'Документ', [
        ['UPD', 'УПД'],
        ['ACT', 'Акт'],
        ['INVOICE', 'Счёт'],
      ]),
      text('number', 'Номер'),
      text('counterparty', 'Контрагент'),
      number('amountRub', 'Сумма ₽'),
    ],
  },
  {
    kind: 'MARKING',
    title: 'Маркировка',
    description: 'Учет кодов товаров без проверки или вывода из оборота в «Честном ЗНАКе».',
    fields: [fromSource('itemId', 'Складская позиция', 'items'), text('markCode', 'Код маркировки'), text('productGroup', 'Товарная группа')],
  },
  {
    kind: 'LOCATION',
    title: 'Адресный склад',
    description: 'Привязка товаров к ячейкам хранения. Штрихкод товара уже хранится в складе.',
    fields: [fromSource('itemId', 'Складская позиция', 'items'), text('locationCode', 'Ячейка (например, A-03-2)')],
  },
];

export function kindInfo(kind: RegisterKind): KindInfo {
  return KINDS.find((k) => k.kind === kind) ?? KINDS[0];
}

export function isRegisterKind(value: string | null | undefined): value is RegisterKind {
  return KINDS.some((k) => k.kind === value);
}

const ORDER_ID = /^[0-9a-fA-F-]{36}$/;

/** The kind and work order the route query asks for: an unknown kind keeps VIN / OEM. */
export function routeChoice(search: string): { kind: RegisterKind; orderId: string } {
  const query = new URLSearchParams(search);
  const kind = query.get('kind');
  const orderId = query.get('orderId') ?? '';
  return { kind: isRegisterKind(kind) ? kind : 'VIN_REFERENCE', orderId: ORDER_ID.test(orderId) ? orderId : '' };
}

export type FormValues = Readonly<Record<string, string>>;

export type SaveBody = { ok: true; body: Record<string, unknown> } | { ok: false; message: string };

/**
 * The save body of a kind's form: fields in their listed order, values trimmed; the first required
 * field left empty stops the save. Numbers go as numbers, empty optional fields are left out; loyalty
 * adds its token and the operation.
 */
export function saveBody(kind: RegisterKind, values: FormValues, loyaltyToken: string): SaveBody {
  const body: Record<string, unknown> = { kind };
  for (const field of kindInfo(kind).fields) {
    const value = (values[field.key] ?? '').trim();
    if (value === '') {
      if (!field.optional) return { ok: false, message: `Заполните поле «${field.label}»` };
      continue;
    }
    if (field.type === 'number') {
      const n = Number(value.replace(',', '.'));
      if (!Number.isFinite(n) || n < 0) return { ok: false, message: `Заполните поле «${field.label}»` };
      body[field.key] = n;
    } else {
      body[field.key] = value;
    }
  }
  if (kind === 'LOYALTY') {
    body.token = loyaltyToken;
    body.operation = body.operation ?? 'ACCRUAL';
  }
  return { ok: true, body };
}

export interface RegisterRecord {
  id: string;
  kind: string;
  title: string;
  status: string;
  createdAt: string;
  payload: Record<string, unknown>;
}

export interface StatusButton {
  status: string;
  label: string;
}

/** The status buttons a record offers. */
export function statusButtons(kind: string, status: string): StatusButton[] {
  if (kind === 'DIAGNOSTIC') return [{ status: 'RESOLVED', label: 'Закрыть замечание' }];
  if (kind === 'DOCUMENT') return [{ status: 'READY_INTERNAL', label: 'Готово внутри CRM, НЕ отправлено' }];
  if (kind === 'WARRANTY') {
    if (status === 'OPEN') return [{ status: 'IN_REVIEW', label: 'На рассмотрение' }];
    if (status === 'IN_REVIEW')
      return [
        { status: 'APPROVED', label: 'Удовлетворить' },
        { status: 'REJECTED', label: 'Отказать' },
      ];
    if (status === 'APPROVED' || status === 'REJECTED') return [{ status: 'CLOSED', label: 'Закрыть' }];
  }
  return [];
}

export interface LoyaltyChip {
  customerId: string;
  label: string;
  points: number;
}

/** One chip per customer: the sum of its loyalty records, redemptions counted negative. */
export function loyaltyChips(records: readonly RegisterRecord[], customerNames: ReadonlyMap<string, string>): LoyaltyChip[] {
  const sums = new Map<string, number>();
  for (const record of records) {
    if (record.kind !== 'LOYALTY') continue;
    const customer = String(record.payload.customerId ?? '');
    const points = Number(record.payload.points) || 0;
    const signed = record.payload.operation === 'REDEEM' ? -points : points;
    sums.set(customer, (sums.get(customer) ?? 0) + signed);
  }
  return [...sums].map(([customerId, points]) => ({
    customerId,
    points,
    label: `${customerNames.get(customerId) || customerId.slice(0, 8)}: ${points} баллов (по журналу)`,
  }));
}

export const DRAFT_NOTICE = 'Черновик для внутреннего экспорта. Не УПД, не ЭДО и не подписанный документ.';

/** The document draft file: notice, id, createdAt, status, then the payload's entries, indented by 2. */
export function draftJson(record: RegisterRecord): string {
  const draft: Record<string, unknown> = { notice: DRAFT_NOTICE, id: record.id, createdAt: record.createdAt, status: record.status };
  for (const [key, value] of Object.entries(record.payload)) draft[key] = value;
  return JSON.stringify(draft, null, 2);
}

export function draftFileName(record: RegisterRecord): string {
  return `kalderovin-document-draft-${record.id}.json`;
}

/** A payload entry as the journal and the search show it. */
export function entryText(value: unknown): string {
  if (value === null || value === undefined) return '';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}
