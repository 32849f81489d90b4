// The marketplace administrator's panel, drawn without the CRM frame in the plain site style.
import '../../styles/admin.css';
import { BlogSection } from './BlogSection';
import { CommissionSection } from './CommissionSection';
import { ContractsSection } from './ContractsSection';
import { IntegrationsSection } from './IntegrationsSection';
import { MessageLine } from './MessageLine';
import { ModerationSection } from './ModerationSection';
import { PasswordsSection } from './PasswordsSection';
import { PopularServicesSection } from './PopularServicesSection';
import { ReviewsSection } from './ReviewsSection';
import { SitePagesSection } from './SitePagesSection';
import SupportAdmin from './support/SupportAdmin';
import { useAdminGuard } from './useAdminGuard';
import { useAdminPanel } from './useAdminPanel';

const CONTENTS: readonly [string, string][] = [
  ['Пароли пользователей', '#user-passwords'],
  ['Техподдержка', '#support-admin'],
  ['Интеграции', '#integrations'],
  ['Договоры СТО', '#partner-contracts'],
  ['Комиссии СТО', '#billing-commission'],
  ['Страницы сайта', '#site-pages-admin'],
  ['Популярные услуги', '#popular-services'],
  ['Блог', '#blog-admin'],
  ['Отзывы на главной', '#reviews-admin'],
  ['Автосервисы', '#service-moderation'],
];

const figure = (value: unknown) => (value === undefined || value === null ? '—' : String(value));

function AdminPanelView() {
  const panel = useAdminPanel();
  const { message } = panel;
  const own = message.line === 'panel';
  return (
    <div className="dashboard">
      <header className="dashbar">
        <a href="/" className="brand" aria-label="КАЛДЕРОВИН">
          <img src="/images/brand/header-logo-20261010.png" alt="КАЛДЕРОВИН" />
        </a>
        <span className="muted">Администрирование</span>
        <nav className="dashbar-links">
          <a href="/services">Каталог</a>
          <a href="/">На сайт</a>
        </nav>
      </header>
      <div className="dash-layout">
        <aside className="sidebar">
          <nav aria-label="Разделы панели">
            <a className="active" aria-current="page">
              Сводка
            </a>
            {CONTENTS.map(([label, target]) => (
              <a key={target} href={target}>
                {label}
              </a>
            ))}
          </nav>
        </aside>
        <main className="dash-main">
          <h1>Панель администратора</h1>
          <div className="metrics">
            <div className="metric">
              <span>Пользователи</span>
              <strong>{figure(panel.stats?.users)}</strong>
            </div>
            <div className="metric">
              <span>Автосервисы</span>
              <strong>{figure(panel.stats?.services)}</strong>
            </div>
            <div className="metric">
              <span>Открытые заявки</span>
              <strong>{figure(panel.stats?.openRequests)}</strong>
            </div>
          </div>
          <CommissionSection panel={panel} />
          <PasswordsSection panel={panel} />
          <SupportAdmin />
          <IntegrationsSection panel={panel} />
          <ContractsSection panel={panel} />
          <SitePagesSection panel={panel} />
          <PopularServicesSection panel={panel} />
          <BlogSection panel={panel} />
          <ReviewsSection panel={panel} />
          <ModerationSection panel={panel} />
          <MessageLine error={(own && message.error) || message.load} notice={own ? message.notice : ''} />
        </main>
      </div>
    </div>
  );
}

/** Until `/me` names an administrator the screen draws nothing. */
export default function AdminPage() {
  const passed = useAdminGuard();
  return passed ? <AdminPanelView /> : null;
}
