// Decides what the window shows before the workspace: connecting, connection error, sign-in, or the workspace.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import type { CrmUser } from '../../core';
import { failureText } from '../../shared/useCrm';
import { PageLoading } from '../PageLoading';
import { checkAccess, signOut } from './access';
import { SignInScreen } from './SignInScreen';

const Workspace = lazy(() => import('../frame/Workspace'));

function errorAsText(failure: unknown): string {
  return failureText(failure, String(failure));
}

export function StartupGate() {
  const [user, setUser] = useState<CrmUser | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const mounted = useRef(true);

  const runCheck = useCallback(async () => {
    setLoading(true);
    setError('');
    try {
      const found = await checkAccess();
      if (mounted.current) setUser(found);
    } catch (failure) {
      if (mounted.current) setError(errorAsText(failure));
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void runCheck();
    return () => {
      mounted.current = false;
    };
  }, [runCheck]);

  const leave = useCallback(async () => {
    try {
      await signOut();
    } catch {
      // the user is signed out of the window whatever the credential store answered
    }
    if (mounted.current) setUser(null);
  }, []);

  if (loading) return <PageLoading text="Подключаемся к серверу…" />;
  if (error && !user) {
    return (
      <div className="desktop-connection-error">
        <p>Нет связи с CRM API: {error}</p>
        <button type="button" onClick={() => void runCheck()}>
          Повторить
        </button>
      </div>
    );
  }
  if (user) {
    return (
      <Suspense fallback={<PageLoading text="Подключаемся к серверу…" />}>
        <Workspace user={user} onSignOut={leave} />
      </Suspense>
    );
  }
  return <SignInScreen onSignedIn={setUser} />;
}
