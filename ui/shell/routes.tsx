// The route table: every screen but the notification centre is a separately loaded module.
import { lazy, useContext, type ComponentType, type LazyExoticComponent } from 'react';
import { Route, Routes } from 'react-router-dom';
import { DrawAttempt } from './frame/ErrorBoundary';
import { NotificationCentre } from './notifications/NotificationCentre';
import type { RoutePath } from './routePaths';

type ScreenModule = { default: ComponentType };

/**
 * A lazily loaded screen. A failed load stays failed for the drawing attempt it belongs to (so
 * the error boundary shows it) and is fetched afresh in the next attempt.
 */
export function retryableScreen(load: () => Promise<ScreenModule>): ComponentType {
  let current: LazyExoticComponent<ComponentType> | null = null;
  let attempt = 0;
  let failed = false;
  const screenFor = (drawAttempt: number) => {
    if (!current || (failed && drawAttempt !== attempt)) {
      attempt = drawAttempt;
      failed = false;
      current = lazy(() =>
        load().catch((failure: unknown) => {
          failed = true;
          throw failure;
        }),
      );
    }
    return current;
  };
  return function Screen() {
    const Loaded = screenFor(useContext(DrawAttempt));
    return <Loaded />;
  };
}

const SCREENS: Record<RoutePath, ComponentType> = {
  '/': retryableScreen(() => import('../screens/dashboard/DashboardPage')),
  '/leads': retryableScreen(() => import('../screens/leads/LeadsPage')),
  '/partner/calendar': retryableScreen(() => import('../screens/calendar/CalendarPage')),
  '/orders': retryableScreen(() => import('../screens/orders/OrdersListPage')),
  '/orders/:id': retryableScreen(() => import('../screens/orders/OrderCardPage')),
  '/customers': retryableScreen(() => import('../screens/customers/CustomersListPage')),
  '/customers/:id': retryableScreen(() => import('../screens/customers/CustomerCardPage')),
  '/vehicles': retryableScreen(() => import('../screens/vehicles/VehiclesListPage')),
  '/vehicles/:id': retryableScreen(() => import('../screens/vehicles/VehicleCardPage')),
  '/stock': retryableScreen(() => import('../screens/stock/StockPage')),
  '/stock/finances': retryableScreen(() => import('../screens/stock/StockFinancesPage')),
  '/stock/procurement': retryableScreen(() => import('../screens/purchasing/ProcurementPage')),
  '/stock/procurement/manage': retryableScreen(() => import('../screens/purchasing/ProcurementManagePage')),
  '/staff/tasks/:id': retryableScreen(() => import('../screens/staff/StaffTaskPage')),
  '/stock/suppliers-api': retryableScreen(() => import('../screens/purchasing/SupplierApiPage')),
  '/parts-catalog': retryableScreen(() => import('../screens/catalogue/PartsCatalogPage')),
  '/finance': retryableScreen(() => import('../screens/money/FinancePage')),
  '/reports': retryableScreen(() => import('../screens/money/ReportsPage')),
  '/telephony': retryableScreen(() => import('../screens/telephony/TelephonyPage')),
  '/advanced': retryableScreen(() => import('../screens/settings/AdvancedPage')),
  '/partner': retryableScreen(() => import('../screens/partner/PartnerPage')),
  '/branches': retryableScreen(() => import('../screens/settings/BranchesPage')),
  '/payroll': retryableScreen(() => import('../screens/money/PayrollPage')),
  '/staff': retryableScreen(() => import('../screens/staff/StaffPage')),
  '/admin': retryableScreen(() => import('../screens/admin/AdminPage')),
  '/staff/manage': retryableScreen(() => import('../screens/staff/StaffManagePage')),
  '/notifications': NotificationCentre,
};

export function NotFound() {
  return <div className="desktop-error-page">Раздел не найден. Выберите страницу в меню.</div>;
}

export function ScreenRoutes() {
  return (
    <Routes>
      {Object.entries(SCREENS).map(([path, Screen]) => (
        <Route key={path} path={path} element={<Screen />} />
      ))}
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}
