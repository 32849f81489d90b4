import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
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
