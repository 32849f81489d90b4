import { describe, expect, it } from 'vitest';
import { isFrameRoute, isKnownRoute } from '../routePaths';
import {
  confinementTarget,
  FULL_MENU,
  isMenuItemActive,
  leadCount,
  leadCountText,
  sectionTitle,
  STAFF_MENU,
} from './menu';

const activeLabels = (path: string) =>
  FULL_MENU.filter((item) => isMenuItemActive(item, path)).map((item) => item.label);

describe('active menu items', () => {
  it.each([
    ['/', ['Дашборд']],
    ['/orders', ['Заказ-наряды']],
    ['/orders/15', ['Заказ-наряды']],
    ['/stock', ['Склад']],
    ['/stock/procurement', ['Склад']],
    ['/stock/suppliers-api', ['Закупки']],
    ['/partner/calendar', ['Календарь', 'Настройки']],
    ['/partner', ['Настройки']],
    ['/advanced', ['Настройки']],
    ['/ordersx', []],
    ['/admin', []],
  ])('%s', (path, labels) => {
    expect(activeLabels(path)).toEqual(labels);
  });
});

describe('section title', () => {
  it.each([
    [FULL_MENU, '/', 'Дашборд'],
    [FULL_MENU, '/stock/suppliers-api', 'Закупки'],
    [FULL_MENU, '/stock/finances', 'Склад'],
    [FULL_MENU, '/partner/calendar', 'Календарь'],
    [FULL_MENU, '/partner', 'CRM'],
    [FULL_MENU, '/branches', 'CRM'],
    [STAFF_MENU, '/staff/tasks/3', 'Рабочие задания'],
    [STAFF_MENU, '/', 'CRM'],
  ])('%#: %s gives %s', (menu, path, title) => {
    expect(sectionTitle(menu, path)).toBe(title);
  });
});

describe('lead counter', () => {
  it.each([
    [{ overdue: 2, newLeads: 3 }, 5, '5'],
    [{ overdue: '4' }, 4, '4'],
    [{}, 0, '0'],
    [null, 0, '0'],
    [{ overdue: 100, newLeads: 50 }, 150, '99+'],
    [{ overdue: 99 }, 99, '99'],
    [{ overdue: 'x', newLeads: 1 }, 1, '1'],
  ])('%j', (summary, count, text) => {
    expect(leadCount(summary)).toBe(count);
    expect(leadCountText(count)).toBe(text);
  });
});

describe('role confinement', () => {
  const mechanic = { role: 'CLIENT', staffRole: 'MECHANIC' };
  it.each([
    [mechanic, '/orders', '/staff'],
    [mechanic, '/', '/staff'],
    [mechanic, '/staff', null],
    [mechanic, '/staff/', null],
    [mechanic, '/staff/tasks/7', null],
    [mechanic, '/staff/tasks/7/', null],
    [mechanic, '/staff/tasks/7/x', '/staff'],
    [mechanic, '/staff/manage', '/staff'],
    [{ role: 'CLIENT', staffRole: '' }, '/orders', '/staff'],
    [{ role: 'CLIENT', staffRole: 'TEST_MANAGER' }, '/orders', null],
    [{ role: 'SERVICE' }, '/orders', null],
    [{ role: 'SERVICE' }, '/staff/manage', null],
    [{ role: 'SERVICE' }, '/admin', null],
    [{ role: 'ADMIN' }, '/admin', null],
    [{ role: 'ADMIN' }, '/', '/admin'],
    [{ role: 'ADMIN' }, '/orders', '/admin'],
    [{ role: 'ADMIN' }, '/admin/', '/admin'],
    [{ role: 'ADMIN' }, '/staff', '/admin'],
    [{ role: 'ADMIN' }, '/notifications', '/admin'],
  ])('%j on %s', (user, path, target) => {
    expect(confinementTarget(user, path)).toBe(target);
  });
});

describe('routes', () => {
  it.each([
    ['/', true, true],
    ['/stock/finances', true, true],
    ['/partner/calendar', true, true],
    ['/staff/tasks/9', true, true],
    ['/admin', true, false],
    ['/notifications', true, false],
    ['/nowhere', false, false],
    ['/leadsx', false, false],
  ])('%s known %s, framed %s', (path, known, framed) => {
    expect(isKnownRoute(path)).toBe(known);
    expect(isFrameRoute(path)).toBe(framed);
  });
});
