// The update panel of the sidebar: asks the host for a newer signed release, offers it, installs it
// after the user's confirmation and restarts. The host's English failure texts are never shown.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeNative, NativeCommand } from '../../core';
import { platformTexts } from '../../shared/platformTexts';
import './update.css';

export const FIRST_CHECK_DELAY_MS = 5_000;
export const CHECK_INTERVAL_MS = 900_000;
export const CHECK_FAILED = 'Не удалось проверить обновления';
export const INSTALL_FAILED = 'Ошибка установки обновления. Попробуйте повторно.';

/** The answer of check_desktop_update. */
export interface DesktopUpdateInfo {
  available: boolean;
  current_version: string;
  version: string | null;
  notes: string | null;
}

export function confirmText(version: string): string {
  return `Установить КАЛДЕРОВИН CRM ${version}? Приложение перезапустится, сохраните незавершённую работу.`;
}

export function UpdatePanel() {
  const [info, setInfo] = useState<DesktopUpdateInfo | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const busyRef = useRef(false);
  const alive = useRef(true);

  const check = useCallback(async () => {
    try {
      const answer = await invokeNative<DesktopUpdateInfo>(NativeCommand.checkDesktopUpdate);
      if (!alive.current) return;
      setInfo(answer);
      setError('');
    } catch {
      if (alive.current) setError(CHECK_FAILED);
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    const run = () => {
      void check();
    };
    let every: number | undefined;
    const first = window.setTimeout(() => {
      run();
      every = window.setInterval(run, CHECK_INTERVAL_MS);
    }, FIRST_CHECK_DELAY_MS);
    window.addEventListener('focus', run);
    window.addEventListener('online', run);
    return () => {
      alive.current = false;
      window.clearTimeout(first);
      window.clearInterval(every);
      window.removeEventListener('focus', run);
      window.removeEventListener('online', run);
    };
  }, [check]);

  const available = Boolean(info?.available);

  const install = async () => {
    if (!info?.available || busyRef.current) return;
    if (!window.confirm(confirmText(info.version ?? ''))) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      const installed = await invokeNative<boolean>(NativeCommand.installDesktopUpdate);
      if (installed === true) await invokeNative(NativeCommand.restartDesktopApp);
      else await check();
    } catch {
      if (alive.current) setError(INSTALL_FAILED);
    } finally {
      busyRef.current = false;
      if (alive.current) setBusy(false);
    }
  };

  let label: string;
  if (busy) label = 'Устанавливается обновление…';
  else if (available) label = `Доступно обновление CRM ${info?.version ?? ''}`;
  else label = info?.current_version ? `Проверить обновление · ${info.current_version}` : 'Проверить обновление';

  return (
    <aside className={available ? 'desktop-updater desktop-updater-ready' : 'desktop-updater'} aria-label={platformTexts().updatePanel}>
      <button
        type="button"
        disabled={busy}
        title={available ? undefined : 'Проверить новую версию КАЛДЕРОВИН CRM'}
        onClick={() => void (available ? install() : check())}
      >
        {label}
      </button>
      {error ? <small role="alert">{error}</small> : null}
    </aside>
  );
}
