// The running workspace: role confinement, the error boundary with the frame (or a bare screen), the action bar.
import { Suspense } from 'react';
import { Navigate, useLocation } from 'react-router-dom';
import type { CrmUser } from '../../core';
import { PageLoading } from '../PageLoading';
import { NotificationsProvider } from '../notifications/useNotifications';
import { isFrameRoute } from '../routePaths';
import { ScreenRoutes } from '../routes';
import { DesktopActions } from './DesktopActions';
import { ErrorBoundary } from './ErrorBoundary';
import { Frame } from './Frame';
import { confinementTarget } from './menu';

export interface WorkspaceProps {
  user: CrmUser;
  onSignOut: () => void;
}

/** The notification hook lives as long as the workspace: a confinement redirect does not restart it. */
export default function Workspace(props: WorkspaceProps) {
  return (
    <NotificationsProvider>
      <ConfinedWorkspace {...props} />
    </NotificationsProvider>
  );
}

function ConfinedWorkspace({ user, onSignOut }: WorkspaceProps) {
  const { pathname } = useLocation();
  const confinedTo = confinementTarget(user, pathname);
  if (confinedTo) return <Navigate to={confinedTo} replace />;

  return (
    <div className="desktop-running">
      <ErrorBoundary key={pathname}>
        {isFrameRoute(pathname) ? (
          <Frame path={pathname}>
            <ScreenRoutes />
          </Frame>
        ) : (
          <Suspense fallback={<PageLoading text="Загружаем раздел CRM…" />}>
            <ScreenRoutes />
          </Suspense>
        )}
      </ErrorBoundary>
      <DesktopActions user={user} onSignOut={onSignOut} />
    </div>
  );
}
