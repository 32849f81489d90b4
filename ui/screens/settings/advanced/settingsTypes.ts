import type { ScheduleConfig } from './schedule';

export interface SettingsResource {
  id: string;
  name: string;
  kind: string;
  active: boolean;
  branchId?: string | null;
}

export interface SettingsSnapshot {
  config: ScheduleConfig | null;
  externalBlocked?: boolean;
  externalProvider?: string | null;
  resources?: SettingsResource[];
}

export interface Branch {
  id: string;
  name: string;
  primary?: boolean;
  // The older answer names the primary branch so.
  isMain?: boolean;
  city?: string;
  address?: string;
  resources?: number;
  active?: boolean;
}

export type TabKey = 'general' | 'branches' | 'staff' | 'services' | 'notifications' | 'suppliers' | 'pbx' | 'cash' | 'docs' | 'external';

export const TABS: readonly (readonly [TabKey, string])[] = [
  ['general', 'Общие настройки'],
  ['branches', 'Филиалы и посты'],
  ['staff', 'Сотрудники и права'],
  ['services', 'Услуги и нормо-часы'],
  ['notifications', 'Уведомления'],
  ['suppliers', 'Поставщики API'],
  ['pbx', 'Телефония'],
  ['cash', 'Кассы и фискализация'],
  ['docs', 'Печатные формы'],
  ['external', 'Внешняя CRM'],
];

/** Tabs that only point to the screen that owns the matter. */
export const POINTER_TABS: Partial<Record<TabKey, { text: string; label: string; href: string }>> = {
  staff: {
    text: 'Сотрудники, приглашения и права доступа управляются через существующий защищённый модуль.',
    label: 'Сотрудники и права',
    href: '/staff/manage',
  },
  services: {
    text: 'Настройка услуг, прайса и длительности работы связана с календарём СТО.',
    label: 'Открыть услуги и нормативы',
    href: '/repair-services',
  },
  notifications: {
    text: 'Напоминания о записи и ТО у клиента по умолчанию включены. Индивидуальный выбор хранится в аккаунте клиента; эта панель не изменяет его согласие.',
    label: 'Центр уведомлений',
    href: '/notifications',
  },
  cash: {
    text: 'Можно подготовить внутренний черновик. Реальное пробитие чека и связь с ОФД не выполняются без подтверждения и интеграции.',
    label: 'Подготовка кассового документа',
    href: '/advanced?kind=FISCAL_PREP',
  },
  docs: {
    text: 'Печать документов и счета доступны из карточки заказ-наряда. Подключённого юридически значимого ЭДО здесь нет.',
    label: 'Открыть заказ-наряды',
    href: '/orders',
  },
};
