// The panel opens only for an administrator: any other account leaves the page for its own start.
import { useEffect, useState } from 'react';
import { crmJson } from '../../shared/useCrm';
import type { AdminMe } from './adminTypes';
import { replaceDocumentAddress } from './documentAddress';

/** Where an account that may not see the panel is sent. */
export function guardExit(me: AdminMe | null): string | null {
  const role = me?.role;
  if (role === 'ADMIN') return null;
  return role === 'SERVICE' ? '/partner' : '/dashboard';
}

/** True once `GET /me` names an administrator; a refused or failed check leaves for /login. */
export function useAdminGuard(): boolean {
  const [passed, setPassed] = useState(false);
  useEffect(() => {
    let gone = false;
    crmJson<AdminMe | null>('/me')
      .then((me) => {
        if (gone) return;
        const exit = guardExit(me);
        if (exit) replaceDocumentAddress(exit);
        else setPassed(true);
      })
      .catch(() => {
        if (!gone) replaceDocumentAddress('/login');
      });
    return () => {
      gone = true;
    };
  }, []);
  return passed;
}
