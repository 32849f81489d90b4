// The CRM frame: top bar (logo, search, header actions), sidebar, and the workspace with the screen.
import { Suspense, useCallback, useEffect, useState, type ReactNode } from 'react';
import { useLocation } from 'react-router-dom';
import { CrmLink } from '../../shared/CrmLink';
import { BellIcon, ChevronDownIcon, MapPinIcon, MenuIcon } from '../../shared/icons';
import { PageLoading } from '../PageLoading';
import { GlobalSearch } from './GlobalSearch';
import { FULL_MENU, leadCountText, sectionTitle, STAFF_MENU } from './menu';
import { Sidebar } from './Sidebar';
import { useFrameHeader } from './useFrameHeader';

export function Frame({ path, children }: { path: string; children: ReactNode }) {
  const header = useFrameHeader();
  const menu = header.staffOnly ? STAFF_MENU : FULL_MENU;
  const [menuOpen, setMenuOpen] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const onSearchOpen = useCallback((open: boolean) => setSearchOpen(open), []);
  const { key: locationKey } = useLocation();

  // A change of the path builds a new frame; a new query or history entry on the same path closes both.
  useEffect(() => {
    setSearchOpen(false);
    setMenuOpen(false);
  }, [locationKey]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      setSearchOpen(false);
      setMenuOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="sto-shell">
      <header className="sto-topbar">
        <button type="button" className="sto-mobile-menu" aria-label="Открыть меню" onClick={() => setMenuOpen((v) => !v)}>
          <MenuIcon size={22} />
        </button>
        <CrmLink href="/" className="sto-logo" aria-label="КАЛДЕРОВИН CRM — главная">
          <img src="/images/brand/header-logo.png" alt="КАЛДЕРОВИН" className="sto-logo-image" />
          <b className="sto-logo-suffix">CRM</b>
        </CrmLink>
        <GlobalSearch menu={menu} open={searchOpen} onOpenChange={onSearchOpen} />
        <div className="sto-header-actions">
          <CrmLink href="/partner" className="sto-shop-switch" title="Настройки текущего СТО">
            <MapPinIcon size={18} className="sto-shop-pin" />
            <span className="sto-shop-name">{header.stationName}</span>
            <ChevronDownIcon size={16} />
          </CrmLink>
          <CrmLink href="/leads" className="sto-header-icon" title="Новые и просроченные заявки" aria-label="Заявки">
            <BellIcon size={20} />
            {header.leadCount > 0 ? <span className="sto-notice-count">{leadCountText(header.leadCount)}</span> : null}
          </CrmLink>
          <CrmLink href="/partner" className="sto-operator" title="Профиль и данные СТО">
            <span className="sto-avatar">
              <img src="/images/brand/mark.png" alt="" />
            </span>
            <span className="sto-operator-name">
              <b>{header.operatorName}</b>
              <small>Сотрудник СТО</small>
            </span>
            <ChevronDownIcon size={16} />
          </CrmLink>
        </div>
      </header>
      <Sidebar menu={menu} path={path} open={menuOpen} leadCount={header.leadCount} />
      {menuOpen ? (
        <button type="button" className="sto-overlay" aria-label="Закрыть меню" onClick={() => setMenuOpen(false)} />
      ) : null}
      <div className="sto-workspace">
        <div className="sto-mobile-current">{sectionTitle(menu, path)}</div>
        <div className="sto-content">
          <Suspense fallback={<PageLoading text="Загружаем раздел CRM…" />}>{children}</Suspense>
        </div>
      </div>
    </div>
  );
}
