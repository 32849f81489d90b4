// The bell of the floating action bar: unread count, and either the centre or the permission request.
import { useNavigate } from 'react-router-dom';
import { BellIcon, BellOffIcon } from '../../shared/icons';
import { platformTexts } from '../../shared/platformTexts';
import { badgeText } from './notices';
import { useNotificationsContext } from './useNotifications';

export function NotificationBell() {
  const notifications = useNotificationsContext();
  const navigate = useNavigate();
  if (!notifications) return null;
  const { permission, count, enable } = notifications;
  const texts = platformTexts();

  const onClick = () => {
    if (permission) navigate('/notifications');
    else void enable();
  };

  return (
    <span className="desktop-notice-actions">
      <button
        type="button"
        className="desktop-icon-button"
        title={permission ? texts.notificationsOn : texts.notificationsOff}
        onClick={onClick}
      >
        {permission ? <BellIcon size={19} /> : <BellOffIcon size={19} />}
        {count > 0 ? <span className="desktop-unread">{badgeText(count)}</span> : null}
      </button>
    </span>
  );
}
