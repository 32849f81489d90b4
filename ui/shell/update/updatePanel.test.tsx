import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installBridge } from '../../test/fakeBridge';
import { CHECK_INTERVAL_MS, FIRST_CHECK_DELAY_MS, UpdatePanel, type DesktopUpdateInfo } from './UpdatePanel';

const CHECK = 'check_desktop_update';
const INSTALL = 'install_desktop_update';
const RESTART = 'restart_desktop_app';

const current: DesktopUpdateInfo = { available: false, current_version: '0.3.12', version: null, notes: null };
const newer: DesktopUpdateInfo = { available: true, current_version: '0.3.12', version: '0.4.0', notes: 'Исправления' };

function start(answer: () => unknown = () => current) {
  const bridge = installBridge();
  bridge.commands[CHECK] = answer;
  const view = render(<UpdatePanel />);
  return { bridge, view };
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const panel = () => screen.getByRole('complementary', { name: 'Обновление Windows CRM' });
const button = () => screen.getByRole('button');
const rejecting = (text: string) => () => Promise.reject(new Error(text));

/** A panel that already knows of the newer release. */
async function withUpdate() {
  const started = start(() => newer);
  await advance(FIRST_CHECK_DELAY_MS);
  expect(button()).toHaveTextContent('Доступно обновление CRM 0.4.0');
  return started;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('timing', () => {
  it('checks 5 s after it appears, then every 900 s, and stops when it goes', async () => {
    const { bridge, view } = start();
    await advance(FIRST_CHECK_DELAY_MS - 1);
    expect(bridge.count(CHECK)).toBe(0);
    await advance(1);
    expect(bridge.count(CHECK)).toBe(1);
    await advance(CHECK_INTERVAL_MS - 1);
    expect(bridge.count(CHECK)).toBe(1);
    await advance(1);
    expect(bridge.count(CHECK)).toBe(2);
    view.unmount();
    await advance(3 * CHECK_INTERVAL_MS);
    expect(bridge.count(CHECK)).toBe(2);
  });

  it.each(['focus', 'online'])('a window "%s" event checks at once, also within the first 5 s', async (event) => {
    const { bridge } = start();
    act(() => {
      window.dispatchEvent(new Event(event));
    });
    await advance(0);
    expect(bridge.count(CHECK)).toBe(1);
    expect(button()).toHaveTextContent('Проверить обновление · 0.3.12');
  });
});

describe('states and messages', () => {
  it('labels the states of the button', async () => {
    let answer = current;
    start(() => answer);
    expect(button()).toHaveTextContent(/^Проверить обновление$/);
    expect(button()).toHaveAttribute('title', 'Проверить новую версию КАЛДЕРОВИН CRM');
    expect(panel()).toHaveClass('desktop-updater');
    await advance(FIRST_CHECK_DELAY_MS);
    expect(button()).toHaveTextContent(/^Проверить обновление · 0\.3\.12$/);
    expect(panel()).not.toHaveClass('desktop-updater-ready');
    answer = newer;
    fireEvent.click(button());
    await advance(0);
    expect(button()).toHaveTextContent(/^Доступно обновление CRM 0\.4\.0$/);
    expect(panel()).toHaveClass('desktop-updater', 'desktop-updater-ready');
    expect(screen.queryByText('Исправления')).toBeNull();
  });

  it.each(['Updater unavailable', 'Cannot check updates'])(
    'a failed check ("%s") says so in Russian and keeps what was known until a check succeeds',
    async (failure) => {
      let answer: () => unknown = () => newer;
      start(() => answer());
      await advance(FIRST_CHECK_DELAY_MS);
      answer = rejecting(failure);
      await advance(CHECK_INTERVAL_MS);
      expect(screen.getByRole('alert')).toHaveTextContent('Не удалось проверить обновления');
      expect(screen.getByRole('alert').tagName).toBe('SMALL');
      expect(screen.queryByText(failure)).toBeNull();
      expect(button()).toHaveTextContent('Доступно обновление CRM 0.4.0');
      answer = () => current;
      await advance(CHECK_INTERVAL_MS);
      expect(screen.queryByRole('alert')).toBeNull();
      expect(button()).toHaveTextContent('Проверить обновление · 0.3.12');
    },
  );
});

describe('install', () => {
  it('asks first; a refusal changes nothing', async () => {
    const { bridge } = await withUpdate();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    fireEvent.click(button());
    await advance(0);
    expect(confirm).toHaveBeenCalledWith(
      'Установить КАЛДЕРОВИН CRM 0.4.0? Приложение перезапустится, сохраните незавершённую работу.',
    );
    expect(bridge.count(INSTALL)).toBe(0);
    expect(button()).toBeEnabled();
  });

  it('installs once, disabled while it runs, then restarts', async () => {
    const { bridge } = await withUpdate();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const answer = deferred<boolean>();
    bridge.commands[INSTALL] = () => answer.promise;
    fireEvent.click(button());
    await advance(0);
    expect(button()).toBeDisabled();
    expect(button()).toHaveTextContent(/^Устанавливается обновление…$/);
    fireEvent.click(button());
    expect(bridge.count(INSTALL)).toBe(1);
    answer.resolve(true);
    await advance(0);
    expect(bridge.count(RESTART)).toBe(1);
  });

  it('a false answer runs a fresh check instead of a restart', async () => {
    const { bridge } = await withUpdate();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    bridge.commands[INSTALL] = () => false;
    bridge.commands[CHECK] = () => current;
    fireEvent.click(button());
    await advance(0);
    expect(bridge.count(RESTART)).toBe(0);
    expect(bridge.count(CHECK)).toBe(2);
    expect(button()).toBeEnabled();
    expect(button()).toHaveTextContent('Проверить обновление · 0.3.12');
  });

  it.each(['Installation failed', 'Cannot check updates', 'Updater unavailable'])(
    'a failure ("%s") shows the Russian message until the next attempt',
    async (failure) => {
      const { bridge } = await withUpdate();
      vi.spyOn(window, 'confirm').mockReturnValue(true);
      bridge.commands[INSTALL] = rejecting(failure);
      fireEvent.click(button());
      await advance(0);
      expect(screen.getByRole('alert')).toHaveTextContent('Ошибка установки обновления. Попробуйте повторно.');
      expect(screen.queryByText(failure)).toBeNull();
      expect(button()).toBeEnabled();
      expect(bridge.count(RESTART)).toBe(0);

      const again = deferred<boolean>();
      bridge.commands[INSTALL] = () => again.promise;
      fireEvent.click(button());
      await advance(0);
      expect(screen.queryByRole('alert')).toBeNull();
    },
  );
});
