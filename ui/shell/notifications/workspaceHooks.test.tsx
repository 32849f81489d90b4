import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useNavigate } from 'react-router-dom';
import { installBridge } from '../../test/fakeBridge';
import { currentLocation, renderAt } from '../../test/render';
import Workspace from '../frame/Workspace';
import { CHECK_INTERVAL_MS, FIRST_CHECK_DELAY_MS } from '../update/UpdatePanel';

const CHECK = 'check_desktop_update';

function open(path: string) {
  const bridge = installBridge({ 'GET /notifications': { status: 200, body: [{ id: 'a', title: 'Новая заявка', read: false }] } });
  bridge.commands['plugin:notification|is_permission_granted'] = () => true;
  bridge.commands[CHECK] = () => ({ available: false, current_version: '0.3.12', version: null, notes: null });
  renderAt(path, <Workspace user={{ role: 'SERVICE', name: 'Иван Петров' }} onSignOut={vi.fn()} />);
  return bridge;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('the workspace holds the bell and, on frame routes, the update panel', () => {
  it.each([
    ['/orders', true],
    ['/', true],
    ['/notifications', false],
    ['/admin', false],
  ])('%s: update panel %s', async (path, panel) => {
    vi.useFakeTimers();
    const bridge = open(path);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS + CHECK_INTERVAL_MS);
    });
    expect(screen.queryByRole('complementary', { name: 'Обновление Windows CRM' }) !== null).toBe(panel);
    expect(bridge.count(CHECK)).toBe(panel ? 2 : 0);
    expect(document.querySelector('.desktop-actions .desktop-notice-actions .desktop-unread')).toHaveTextContent('1');
  });

  it('"Обновить CRM" polls the notifications at once', async () => {
    const bridge = open('/orders');
    const polls = () => bridge.paths().filter((p) => p === 'GET /notifications').length;
    await waitFor(() => expect(polls()).toBe(1));
    fireEvent.click(screen.getByTitle('Обновить CRM'));
    await waitFor(() => expect(polls()).toBe(2));
  });
});

function GoTo({ path }: { path: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate(path)}>
      перейти
    </button>
  );
}

describe('the notification hook lives as long as the workspace', () => {
  it('a confinement redirect keeps the known notifications, so one that arrived meanwhile still alerts', async () => {
    let list = [{ id: 'a', title: 'Старое', read: false }];
    const bridge = installBridge({ 'GET /notifications': () => ({ status: 200, body: list }) });
    bridge.commands['plugin:notification|is_permission_granted'] = () => true;
    const staff = { role: 'CLIENT', name: 'Механик', staffRole: 'MECHANIC' };
    const polls = () => bridge.paths().filter((p) => p === 'GET /notifications').length;
    renderAt(
      '/staff',
      <>
        <Workspace user={staff} onSignOut={vi.fn()} />
        <GoTo path="/orders" />
      </>,
    );
    await waitFor(() => expect(polls()).toBe(1));

    list = [{ id: 'b', title: 'Новое задание', read: false }, ...list];
    fireEvent.click(screen.getByRole('button', { name: 'перейти' }));
    await waitFor(() => expect(currentLocation().path).toBe('/staff'));
    act(() => {
      window.dispatchEvent(new Event('crm:refresh'));
    });
    await waitFor(() =>
      expect(bridge.calls.filter((c) => c.cmd === 'plugin:notification|notify').map((c) => c.args.options)).toEqual([
        { title: 'Новое задание', body: 'Новое событие' },
      ]),
    );
    expect(polls()).toBe(2);
  });
});
