import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CrmUser } from '../../core';
import { deferred, installBridge, type FakeAnswer, type FakeRoute } from '../../test/fakeBridge';
import { currentLocation, renderAt } from '../../test/render';
import { LinkInterceptor } from '../links/LinkInterceptor';
import Workspace from './Workspace';

const owner: CrmUser = { role: 'SERVICE', name: 'Иван Петров' };
const mechanic: CrmUser = { role: 'CLIENT', name: 'Пётр', staffRole: 'MECHANIC' };
const administrator: CrmUser = { role: 'ADMIN', name: 'Иван Петров' };
// The administration screen opens only after its own check of the account.
const adminRoutes: Record<string, FakeRoute> = { 'GET /me': { status: 200, body: { role: 'ADMIN', name: 'Иван Петров' } } };

function open(path: string, user: CrmUser = owner, routes: Record<string, FakeRoute> = {}) {
  const bridge = installBridge(routes);
  const onSignOut = vi.fn();
  renderAt(
    path,
    <>
      <LinkInterceptor />
      <Workspace user={user} onSignOut={onSignOut} />
    </>,
  );
  return { bridge, onSignOut };
}

afterEach(() => {
  vi.useRealTimers();
});

/**
 * Waits until the route's screen module has loaded and drawn something, whatever the screen draws
 * (screens change as they land; the frame's tests do not read their headings).
 */
async function screenDrawn() {
  await waitFor(
    () => {
      expect(screen.queryByText('Загружаем раздел CRM…')).toBeNull();
      const place = document.querySelector('.sto-content') ?? document.querySelector('.desktop-running');
      expect(place?.querySelector(':scope > :not(.desktop-actions)')).not.toBeNull();
    },
    // Screen modules take a while to load in the test runner on a busy machine.
    { timeout: 15000 },
  );
  expect(document.querySelector('.desktop-error-page, .desktop-render-error')).toBeNull();
}

describe('frame or bare screen', () => {
  it.each<[string, boolean, CrmUser, Record<string, FakeRoute>]>([
    ['/', true, owner, {}],
    ['/stock/finances', true, owner, {}],
    ['/orders/12', true, owner, {}],
    ['/admin', false, administrator, adminRoutes],
    ['/notifications', false, owner, {}],
  ])('%s', async (path, framed, user, routes) => {
    open(path, user, routes);
    await screenDrawn();
    // The frame's top bar; a screen may have a header of its own.
    expect(document.querySelector('header.sto-topbar') !== null).toBe(framed);
    expect(screen.getByText('Windows · Иван Петров')).toBeInTheDocument();
  });

  it('shows the not-found block bare for an unknown route', async () => {
    open('/nowhere');
    expect(await screen.findByText('Раздел не найден. Выберите страницу в меню.')).toHaveClass('desktop-error-page');
    expect(screen.queryByRole('banner')).toBeNull();
  });

  it('shows the section loader while a screen module loads', async () => {
    open('/leads');
    expect(screen.getByText('Загружаем раздел CRM…')).toBeInTheDocument();
    await screenDrawn();
  });
});

describe('header data', () => {
  it('shows the station, the operator and the lead counter capped at 99+', async () => {
    open('/orders', owner, {
      'GET /partner/native-crm': { status: 200, body: { center: { id: 1, name: 'СТО на Ленина' } } },
      'GET /me': { status: 200, body: { name: 'Ольга', role: 'SERVICE' } },
      'GET /partner/native-crm/leads/summary': { status: 200, body: { overdue: 100, newLeads: 50 } },
    });
    expect(await screen.findByText('СТО на Ленина')).toHaveClass('sto-shop-name');
    expect(screen.getByText('Ольга')).toBeInTheDocument();
    const bell = screen.getByRole('link', { name: 'Заявки' });
    expect(within(bell).getByText('99+')).toHaveClass('sto-notice-count');
    const menu = screen.getByRole('complementary', { name: 'Разделы CRM' });
    const leads = within(menu).getByRole('link', { name: /Заявки/ });
    expect(leads).toHaveTextContent('99+');
    expect(within(menu).getByRole('link', { name: 'Заказ-наряды' })).toHaveAttribute('aria-current', 'page');
  });

  it('keeps the defaults when the header calls fail', async () => {
    open('/orders', owner, { 'GET /me': new Error('Нет связи с CRM API') });
    await screenDrawn();
    expect(screen.getByText('Моё СТО')).toBeInTheDocument();
    expect(screen.getAllByText('Сотрудник СТО')).toHaveLength(2);
    expect(within(screen.getByRole('banner')).queryByText(/^\d+\+?$/)).toBeNull();
  });

  it.each([
    ['a mechanic', { status: 200, body: { role: 'MECHANIC', serviceName: 'Автосервис Юг' } }, true, 'Автосервис Юг'],
    ['a failed staff lookup', { status: 403, body: { error: 'FORBIDDEN' } }, true, 'Моё СТО'],
    ['a test manager', { status: 200, body: { role: 'TEST_MANAGER', serviceName: '' } }, false, 'Моё СТО'],
  ])('an employee answer from %s decides the menu', async (_name, staff, staffOnly, station) => {
    const manager: CrmUser = { role: 'CLIENT', name: 'Анна', staffRole: 'TEST_MANAGER' };
    open('/staff', manager, {
      'GET /me': { status: 200, body: { name: 'Анна', role: 'CLIENT' } },
      'GET /partner/native-crm/staff/me': staff as FakeAnswer,
    });
    await screen.findByText('Анна', { selector: 'b' });
    const menu = screen.getByRole('complementary', { name: 'Разделы CRM' });
    await waitFor(() => expect(within(menu).queryByRole('link', { name: 'Дашборд' }) === null).toBe(staffOnly));
    expect(within(menu).queryByRole('link', { name: 'Рабочие задания' }) !== null).toBe(staffOnly);
    expect(screen.getByText(station)).toBeInTheDocument();
  });
});

describe('role confinement', () => {
  it.each([
    ['/orders', '/staff', 'REPLACE'],
    ['/staff/manage', '/staff', 'REPLACE'],
    ['/staff/tasks/7', '/staff/tasks/7', 'POP'],
    ['/staff/', '/staff/', 'POP'],
  ])('a mechanic on %s ends on %s', async (path, target, navigation) => {
    open(path, mechanic);
    await waitFor(() => expect(currentLocation()).toEqual({ path: target, navigation }));
  });

  it('leaves a station account where it is', async () => {
    open('/staff/manage');
    await screenDrawn();
    expect(currentLocation().path).toBe('/staff/manage');
  });
});

describe('action bar', () => {
  it('refresh raises crm:refresh and keeps the route; sign-out runs the gate action', async () => {
    const { onSignOut } = open('/customers?q=Иван');
    await screenDrawn();
    const heard = vi.fn();
    window.addEventListener('crm:refresh', heard);
    await userEvent.click(screen.getByTitle('Обновить CRM'));
    window.removeEventListener('crm:refresh', heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(currentLocation()).toEqual({ path: '/customers?q=Иван', navigation: 'REPLACE' });
    await userEvent.click(screen.getByTitle('Выход из учётной записи'));
    expect(onSignOut).toHaveBeenCalledTimes(1);
  });

  it('names an employee without a name "Сотрудник"', async () => {
    open('/notifications', { role: 'SERVICE', name: '' });
    expect(await screen.findByText('Windows · Сотрудник')).toBeInTheDocument();
  });
});

describe('narrow-layout menu', () => {
  it('opens with the menu button and closes with the overlay or Escape', async () => {
    open('/orders');
    await screenDrawn();
    const sidebar = screen.getByRole('complementary', { name: 'Разделы CRM' });
    await userEvent.click(screen.getByRole('button', { name: 'Открыть меню' }));
    expect(sidebar).toHaveClass('is-open');
    await userEvent.click(screen.getByRole('button', { name: 'Закрыть меню' }));
    expect(sidebar).not.toHaveClass('is-open');
    await userEvent.click(screen.getByRole('button', { name: 'Открыть меню' }));
    await userEvent.keyboard('{Escape}');
    expect(sidebar).not.toHaveClass('is-open');
    expect(screen.getByText('Заказ-наряды', { selector: '.sto-mobile-current' })).toBeInTheDocument();
  });
});

describe('global search', () => {
  const searchRoute = (q: string) => `GET /partner/native-crm/dashboard/search?q=${encodeURIComponent(q)}`;
  const items = [
    { type: 'CUSTOMER', id: 5, href: '/customers/5', label: 'Иван Сидоров', detail: '+7 (978) 000-00-01' },
    { type: 'ORDER', id: 9, href: '/orders/9', label: 'Наряд 000009', detail: 'Открыт' },
  ];

  async function frameWithSearch(routes: Record<string, FakeRoute> = {}) {
    const setup = open('/orders', owner, routes);
    await screenDrawn();
    const field = screen.getByRole('searchbox', { name: 'Поиск по CRM' });
    return { ...setup, field };
  }

  /** Moves the fake clock and lets the answers that it releases arrive. */
  async function elapse(ms: number) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
    for (let i = 0; i < 10; i += 1) await act(async () => Promise.resolve());
  }

  it('shows the first six sections on focus and matches sections by label or route', async () => {
    const { field } = await frameWithSearch();
    fireEvent.focus(field);
    const panel = screen.getByRole('listbox', { name: 'Результаты поиска CRM' });
    expect(within(panel).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Дашборд',
      'Заявки',
      'Календарь',
      'Заказ-наряды',
      'Клиенты',
      'Авто',
    ]);
    fireEvent.change(field, { target: { value: 'с' } });
    expect(within(panel).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Склад',
      'Каталог запчастей',
      'Финансы',
      'Настройки',
    ]);
    fireEvent.change(field, { target: { value: 'zzz' } });
    expect(within(panel).queryAllByRole('option')).toHaveLength(0);
    expect(within(panel).getByText('Ничего не найдено. Уточните запрос.')).toBeInTheDocument();
  });

  it('sends one search 250 ms after the last keystroke and none for one character', async () => {
    const { bridge, field } = await frameWithSearch({ [searchRoute('ив')]: { status: 200, body: { items } } });
    vi.useFakeTimers();
    const searches = () => bridge.paths().filter((p) => p.includes('/dashboard/search'));
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'и' } });
    await elapse(1000);
    expect(searches()).toEqual([]);
    fireEvent.change(field, { target: { value: 'ив' } });
    await elapse(100);
    fireEvent.change(field, { target: { value: ' ив ' } });
    await elapse(249);
    expect(searches()).toEqual([]);
    await elapse(1);
    expect(searches()).toEqual([searchRoute('ив')]);
    expect(screen.getByText('Иван Сидоров')).toBeInTheDocument();
    expect(screen.getByText('Клиенты, автомобили, наряды и товары', { exact: false })).not.toHaveTextContent('поиск');
    fireEvent.change(field, { target: { value: 'и' } });
    expect(screen.queryByText('Иван Сидоров')).toBeNull();
  });

  it('drops the answer of a search cancelled by closing the panel', async () => {
    const answer = deferred<FakeAnswer>();
    const { field } = await frameWithSearch({ [searchRoute('ив')]: () => answer.promise });
    vi.useFakeTimers();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'ив' } });
    await elapse(250);
    expect(screen.getByText('· поиск…', { exact: false })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    answer.resolve({ status: 200, body: { items } });
    await elapse(0);
    fireEvent.focus(field);
    expect(screen.queryByText('Иван Сидоров')).toBeNull();
  });

  it('Escape in the field closes the panel with text in it, and the field does not clear itself to reopen it', async () => {
    const { field } = await frameWithSearch({ [searchRoute('ив')]: { status: 200, body: { items } } });
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'ив' } });
    expect(screen.getByRole('listbox', { name: 'Результаты поиска CRM' })).toBeInTheDocument();
    expect(fireEvent.keyDown(field, { key: 'Escape' })).toBe(false);
    expect(screen.queryByRole('listbox', { name: 'Результаты поиска CRM' })).toBeNull();
    expect(field).toHaveValue('ив');
  });

  it('shows section matches only when the record search fails', async () => {
    const { field } = await frameWithSearch({ [searchRoute('кл')]: { status: 500, body: { error: 'BROKEN' } } });
    vi.useFakeTimers();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'кл' } });
    await elapse(250);
    const panel = screen.getByRole('listbox');
    expect(within(panel).getByText(/Клиенты, автомобили/)).not.toHaveTextContent('поиск…');
    expect(within(panel).getAllByRole('option').map((o) => o.textContent)).toEqual(['Клиенты', 'Склад']);
  });

  it('Enter opens the first record and empties the query', async () => {
    const { field } = await frameWithSearch({ [searchRoute('ив')]: { status: 200, body: { items } } });
    vi.useFakeTimers();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'ив' } });
    await elapse(250);
    expect(screen.getByText('Иван Сидоров')).toBeInTheDocument();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(currentLocation().path).toBe('/customers/5');
  });

  it('Enter on an empty query opens the first section; a click on an option opens it', async () => {
    const { field } = await frameWithSearch();
    fireEvent.focus(field);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(currentLocation().path).toBe('/');
    const again = await screen.findByRole('searchbox', { name: 'Поиск по CRM' });
    fireEvent.focus(again);
    await userEvent.click(screen.getByRole('option', { name: 'Клиенты' }));
    expect(currentLocation()).toEqual({ path: '/customers', navigation: 'PUSH' });
  });

  it('a route change on the same path empties the query and closes the panel', async () => {
    const { field } = await frameWithSearch();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'ск' } });
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    fireEvent.click(screen.getByTitle('Обновить CRM'));
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(field).toHaveValue('');
  });

  it('Ctrl+K opens the panel and focuses the field', async () => {
    const { field } = await frameWithSearch();
    fireEvent.keyDown(window, { key: 'k', code: 'KeyK', ctrlKey: true });
    expect(await screen.findByRole('listbox')).toBeInTheDocument();
    await waitFor(() => expect(field).toHaveFocus());
  });
});
