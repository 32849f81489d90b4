// Labels of the external CRM section.

export const PROVIDERS: [string, string][] = [
  ['STOCRM', 'STOCRM'],
  ['ONEC_ALFA_AUTO', '1С:Альфа-Авто'],
  ['ONEC_AUTOSERVICE', '1С:Автосервис'],
];

export const providerLabel = (code: string) => PROVIDERS.find(([key]) => key === code)?.[1] ?? code;

const STATUS_LABELS: Record<string, string> = {
  CONFIGURED: 'Канал подключения настроен',
  AWAITING_1C_AGENT: 'Ключ выдан. Ожидаем первого обмена с 1С',
  QUEUED: 'Ожидает получения системой 1С',
  SENDING: 'Передаётся в CRM',
  SENT_LEAD: 'Заявка получена CRM; запись на пост уточняется',
  CONFIRMED: 'Запись подтверждена в 1С',
  NEEDS_MANUAL_UPDATE: 'Изменение или отмену требуется сверить с 1С',
  NEEDS_REVIEW: 'Требуется сверка, не отправляйте повторно без проверки',
  FAILED: 'CRM не приняла запись',
  AWAITING_VENDOR_API: 'Ожидается настройка обмена',
};

export const crmStatusLabel = (code: string) => STATUS_LABELS[code] ?? code;

// Built-in booking and an external CRM never run together: the server refuses a connection while booking is on.
export const NATIVE_BOOKING_FIRST = 'Сначала выключите встроенную CRM — одновременная запись запрещена.';

export const ONEC_ERRORS = {
  SELECT_ONEC_PROVIDER_FIRST: 'Сначала выберите программу 1С.',
  ONEC_FRESH_URL_REQUIRED: 'Укажите опубликованный HTTPS-адрес OData в 1С:Фреш.',
  ONEC_BAD_CREDENTIALS: 'Не удалось войти в 1С с указанными реквизитами.',
  ONEC_ODATA_NOT_PUBLISHED: 'OData в базе не опубликован.',
  ONEC_CLOUD_UNREACHABLE: 'База 1С недоступна.',
  ONEC_ODATA_BAD_RESPONSE: 'Сервер не вернул корректные метаданные OData.',
  RATE_LIMIT: 'Превышен лимит запросов. Повторите позже.',
  DISABLE_NATIVE_CRM_FIRST: NATIVE_BOOKING_FIRST,
};

/** A 1C refusal: the table's message, else the fallback. */
export function onecRefusal(fallback: string) {
  return (body: unknown) => {
    const code = body && typeof body === 'object' ? (body as { error?: unknown }).error : undefined;
    return typeof code === 'string' && code in ONEC_ERRORS ? ONEC_ERRORS[code as keyof typeof ONEC_ERRORS] : fallback;
  };
}

export interface OnecStatus {
  provider: string | null;
  agentOnline: boolean;
  connectionStatus: string | null;
  crmSlotCount: number;
  agent?: { lastError?: string | null };
}

export function onecStatusText(status: OnecStatus | undefined, provider: string): string {
  if (status?.provider === provider && status.agentOnline && status.connectionStatus === 'CONFIGURED') {
    return 'Модуль обмена проверен, агент в сети';
  }
  if (status?.agentOnline) return 'Компьютер подключён, но создание документов в 1С ещё недоступно';
  return 'Ожидаем подключение компьютера';
}
