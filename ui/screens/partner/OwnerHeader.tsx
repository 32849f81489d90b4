import { SITE_ORIGIN } from '../../core';
import { CrmLink } from '../../shared/CrmLink';
import { ArrowUpRightIcon, CalendarIcon, SettingsIcon } from '../../shared/icons';

const SECTIONS: [string, string][] = [
  ['Обзор', 'overview'],
  ['Аналитика', 'analytics'],
  ['Профиль СТО', 'profile'],
  ['Внешняя CRM', 'crm-integrations'],
  ['Акции', 'promotions'],
  ['Отзывы', 'reviews'],
  ['Договор', 'contract'],
  ['Новые заявки', 'requests'],
  ['Предложения', 'offers'],
];

function scrollToSection(id: string) {
  document.getElementById(id)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
}

export function OwnerHeader({ name, status, slug }: { name?: string; status?: string; slug?: string | null }) {
  return (
    <>
      <header className="sto-page-head">
        <div>
          <p className="sto-kicker">Управление автосервисом</p>
          <h1>{name || 'Панель автосервиса'}</h1>
          <p className="sto-muted">Публичная карточка СТО, заявки, договор, акции и интеграции в единой CRM</p>
        </div>
        <div className="sto-partner-links">
          <CrmLink href="/advanced">
            <SettingsIcon size={16} /> Настройки CRM
          </CrmLink>
          <CrmLink href="/partner/calendar">
            <CalendarIcon size={16} /> Календарь СТО
          </CrmLink>
          {status === 'ACTIVE' && slug ? (
            <CrmLink href={`${SITE_ORIGIN}/services/${encodeURIComponent(slug)}`}>
              Карточка СТО <ArrowUpRightIcon size={16} />
            </CrmLink>
          ) : null}
        </div>
      </header>
      <nav className="sto-partner-sections" aria-label="Разделы автосервиса">
        {SECTIONS.map(([label, id]) => (
          <button key={id} type="button" className="sto-btn" onClick={() => scrollToSection(id)}>
            {label}
          </button>
        ))}
      </nav>
    </>
  );
}
