import { CrmLink } from '../../shared/CrmLink';
import {
  ArrowRightIcon,
  CalendarIcon,
  CarIcon,
  CartIcon,
  ClipboardListIcon,
  CoinsIcon,
  RefreshIcon,
  SettingsIcon,
  UsersIcon,
  WarehouseIcon,
  type Icon,
} from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { useCrmQuery } from '../../shared/useCrm';

interface ManagerFigures {
  service?: { name?: string };
  kpis?: { openLeads?: number; activeOrders?: number; paidTodayRub?: number; tomorrowAppointments?: number };
  externalCrmActive?: boolean;
}

function dashboardRefusal(_body: unknown, status: number): string {
  if (status === 403) return 'Нет разрешения на просмотр CRM этого СТО';
  if (status === 404) return 'СТО не найдено';
  return 'Не удалось загрузить данные СТО';
}

const SHORTCUTS: [string, string, Icon][] = [
  ['Дашборд СТО', '/', ClipboardListIcon],
  ['Заказ-наряды', '/orders', CarIcon],
  ['Запись и календарь', '/partner/calendar', CalendarIcon],
  ['Клиенты', '/customers', UsersIcon],
  ['Склад и остатки', '/stock', WarehouseIcon],
  ['Закупки', '/stock/procurement', CartIcon],
  ['Финансы CRM', '/finance', CoinsIcon],
  ['Настройки CRM', '/advanced', SettingsIcon],
];

export function ManagerView() {
  const figures = useCrmQuery<ManagerFigures>('/partner/native-crm/dashboard?days=14', { refusal: dashboardRefusal });
  const kpis = figures.data?.kpis;
  const figure = (value: number | undefined, money = false) =>
    value === undefined || value === null ? '—' : money ? formatRub(value) : String(value);
  return (
    <main className="sto-partner-page sto-partner-manager">
      <header className="sto-page-head">
        <div>
          <p className="sto-kicker">Управление СТО</p>
          <h1>{figures.data?.service?.name || 'Панель автосервиса'}</h1>
          <p className="sto-muted">Ваш рабочий кабинет в КАЛДЕРОВИН CRM — заказы, клиенты, сотрудники и закупки</p>
        </div>
        <button type="button" className="sto-btn" onClick={figures.reload} disabled={figures.loading}>
          <RefreshIcon size={16} /> Обновить
        </button>
      </header>
      {figures.loading ? <p className="sto-muted">Загружаем показатели СТО…</p> : null}
      {figures.error ? (
        <div className="sto-partner-error">
          <p role="alert" className="sto-alert-danger">
            {figures.error}
          </p>
          <button type="button" className="sto-btn" onClick={figures.reload}>
            Повторить
          </button>
        </div>
      ) : null}
      <section className="sto-partner-figures" aria-label="Показатели автосервиса">
        <div>
          <span>Открытые заявки</span>
          <strong>{figure(kpis?.openLeads)}</strong>
        </div>
        <div>
          <span>Машин в работе</span>
          <strong>{figure(kpis?.activeOrders)}</strong>
        </div>
        <div>
          <span>Оплаты за сегодня</span>
          <strong>{figure(kpis?.paidTodayRub, true)}</strong>
        </div>
        <div>
          <span>Записей на завтра</span>
          <strong>{figure(kpis?.tomorrowAppointments)}</strong>
        </div>
      </section>
      <section className="sto-panel" aria-label="Разделы управления">
        <h2>Разделы управления</h2>
        <p className="sto-muted">Открываются внутри приложения, без веб-сайта и второго меню</p>
        <div className="sto-partner-shortcuts">
          {SHORTCUTS.map(([label, href, Glyph]) => (
            <CrmLink key={href} href={href} className="sto-partner-shortcut">
              <Glyph size={18} />
              <span>{label}</span>
              <ArrowRightIcon size={16} />
            </CrmLink>
          ))}
        </div>
      </section>
      {figures.data?.externalCrmActive ? (
        <p className="sto-alert-info">
          К этому СТО подключена внешняя CRM. Сведения внешней системы не смешиваются с данными встроенной CRM.
        </p>
      ) : null}
      <section className="sto-panel" aria-label="Профиль СТО и договор">
        <h2>Профиль СТО и договор</h2>
        <p className="sto-muted">
          Редактирование публичной карточки, юридических реквизитов, договора, акций и ответов на отзывы доступно владельцу
          СТО. Делегированному менеджеру не показываются неработающие формы, рассчитанные на владельца.
        </p>
        <CrmLink href="/advanced">Настройки своей CRM</CrmLink>
      </section>
    </main>
  );
}
