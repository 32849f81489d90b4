// Texts that name the desktop platform and its facilities: the Windows client's own wording,
// and what a Linux build tells its user instead (its credential store is the Secret Service).
import { desktopPlatform, type DesktopPlatform } from '../core/platform';

export interface PlatformTexts {
  documentTitle: string;
  signInKicker: string;
  signInLead: string;
  signInFootnote: string;
  statusPill: string;
  notificationsOn: string;
  notificationsOff: string;
  openLinkFailed: string;
  updatePanel: string;
  noSecureIds: string;
}

export const PLATFORM_TEXTS: Readonly<Record<DesktopPlatform, PlatformTexts>> = {
  windows: {
    documentTitle: 'КАЛДЕРОВИН CRM — Windows',
    signInKicker: 'КАЛДЕРОВИН · WINDOWS',
    signInLead: 'Заказы, автомобили, склад, записи и финансы — в локальном приложении Windows.',
    signInFootnote: 'Вход по телефону и паролю. Сессия защищена хранилищем учётных данных Windows.',
    statusPill: 'Windows',
    notificationsOn: 'Уведомления Windows включены',
    notificationsOff: 'Включить уведомления Windows',
    openLinkFailed: 'Не удалось открыть ссылку во внешнем браузере Windows',
    updatePanel: 'Обновление Windows CRM',
    noSecureIds: 'Недоступен генератор защищённых идентификаторов Windows CRM',
  },
  linux: {
    documentTitle: 'КАЛДЕРОВИН CRM — Linux',
    signInKicker: 'КАЛДЕРОВИН · LINUX',
    signInLead: 'Заказы, автомобили, склад, записи и финансы — в локальном приложении для Linux.',
    signInFootnote: 'Вход по телефону и паролю. Сессия защищена связкой ключей рабочего стола (Secret Service).',
    statusPill: 'Linux',
    notificationsOn: 'Уведомления рабочего стола включены',
    notificationsOff: 'Включить уведомления рабочего стола',
    openLinkFailed: 'Не удалось открыть ссылку во внешнем браузере',
    updatePanel: 'Обновление CRM для Linux',
    noSecureIds: 'Недоступен генератор защищённых идентификаторов CRM для Linux',
  },
};

/** The texts of the platform this page runs on. */
export function platformTexts(): PlatformTexts {
  return PLATFORM_TEXTS[desktopPlatform()];
}
