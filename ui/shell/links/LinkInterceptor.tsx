// Applies the link policy to every click in the window (files the page offers for saving excepted),
// and keeps the browser's context menu away.
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { invokeNative, NativeCommand } from '../../core';
import { REPLACE_ATTRIBUTE } from '../../shared/CrmLink';
import { platformTexts } from '../../shared/platformTexts';
import { classifyLink, isOwnFileDownload } from './linkPolicy';

function scrollToSection(value: string) {
  const name = value.trim().slice(1);
  if (!name) return;
  document.getElementById(name)?.scrollIntoView();
}

export function LinkInterceptor() {
  const navigate = useNavigate();
  const [error, setError] = useState('');

  const openExternal = useCallback((url: string) => {
    setError('');
    invokeNative(NativeCommand.openUrl, { url }).catch(() => setError(platformTexts().openLinkFailed));
  }, []);

  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      if (event.button !== 0 || event.defaultPrevented) return;
      const target = event.target instanceof Element ? event.target : null;
      const anchor = target?.closest('a[href]');
      if (!anchor) return;
      const raw = anchor.getAttribute('href') ?? '';
      // The page's own file (an export): the browser view saves it through the host.
      if (isOwnFileDownload(raw, anchor.hasAttribute('download'), window.location.origin)) return;
      const action = classifyLink(raw);
      event.preventDefault();
      if (action.kind === 'fragment') {
        scrollToSection(raw);
        return;
      }
      event.stopPropagation();
      if (action.kind === 'native') navigate(action.route, { replace: anchor.hasAttribute(REPLACE_ATTRIBUTE) });
      else if (action.kind === 'external') openExternal(action.url);
    };
    const onContextMenu = (event: Event) => event.preventDefault();
    document.addEventListener('click', onClick, true);
    document.addEventListener('contextmenu', onContextMenu, true);
    return () => {
      document.removeEventListener('click', onClick, true);
      document.removeEventListener('contextmenu', onContextMenu, true);
    };
  }, [navigate, openExternal]);

  if (!error) return null;
  return (
    <div className="desktop-link-error" role="alert">
      <span>{error}</span>
      <button type="button" aria-label="Закрыть сообщение" onClick={() => setError('')}>
        ×
      </button>
    </div>
  );
}
