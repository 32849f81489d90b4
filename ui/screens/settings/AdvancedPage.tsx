// The settings screen: links to the screens that own each matter, the settings panel with its tabs,
// and below it the register of the station's side records.
import { CrmLink } from '../../shared/CrmLink';
import { SettingsPanel } from './advanced/SettingsPanel';
import { RegistersPanel } from './registers/RegistersPanel';
import './settings.css';

const SECTIONS: readonly (readonly [string, string])[] = [
  ['Общие и филиалы', '/branches'],
  ['Сотрудники и права', '/staff/manage'],
  ['Услуги и нормо-часы', '/repair-services'],
  ['Уведомления', '/notifications'],
  ['Поставщики API', '/stock/suppliers-api'],
  ['Телефония и АТС', '/telephony'],
  ['Кассы и подготовка чеков', '/advanced?kind=FISCAL_PREP'],
  ['Печатные формы', '/orders'],
  ['Внешняя CRM', '/partner'],
];

export default function AdvancedPage() {
  return (
    <main className="sto-page sto-adv-page">
      <nav className="sto-breadcrumb" aria-label="Навигация">
        <CrmLink href="/">CRM</CrmLink> <CrmLink href="/orders">Заказ-наряды</CrmLink> <CrmLink href="/stock">Склад</CrmLink>{' '}
        <CrmLink href="/stock/suppliers-api">Поставщики</CrmLink> <CrmLink href="/leads">Обращения</CrmLink>
      </nav>
      <header className="sto-page-head">
        <h1>Настройки СТО</h1>
        <p>Управление сотрудниками, интеграциями, поставщиками и нормативами</p>
      </header>
      <section className="sto-panel sto-adv-sections">
        <h2>Разделы настроек</h2>
        <div className="sto-adv-links">
          {SECTIONS.map(([label, href]) => (
            <CrmLink key={label} href={href}>{`${label} →`}</CrmLink>
          ))}
        </div>
        <p className="sto-muted">Встроенная CRM необязательна; переходы не переключают и не отключают внешнюю CRM. Фискальные операции не проводятся автоматически.</p>
      </section>
      <SettingsPanel />
      <RegistersPanel />
    </main>
  );
}
