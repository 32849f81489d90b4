// The floating desktop action bar: who is signed in, the notification bell, refresh, sign-out.
import { useLocation, useNavigate } from 'react-router-dom';
import { raiseRefresh, type CrmUser } from '../../core';
import { LogoutIcon, RefreshIcon } from '../../shared/icons';
import { platformTexts } from '../../shared/platformTexts';
import { NotificationBell } from '../notifications/NotificationBell';

export function DesktopActions({ user, onSignOut }: { user: CrmUser; onSignOut: () => void }) {
  const navigate = useNavigate();
  const location = useLocation();

  const refresh = () => {
    raiseRefresh();
    navigate(location.pathname + location.search, { replace: true });
  };

  return (
    <div className="desktop-actions">
      <span className="desktop-app-label">
        {platformTexts().statusPill} · {user.name || 'Сотрудник'}
      </span>
      <NotificationBell />
      <button type="button" className="desktop-icon-button" title="Обновить CRM" onClick={refresh}>
        <RefreshIcon size={18} />
      </button>
      <button type="button" className="desktop-icon-button" title="Выход из учётной записи" onClick={onSignOut}>
        <LogoutIcon size={18} />
      </button>
    </div>
  );
}
