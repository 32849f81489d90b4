// A picture of the CRM API that needs the session: fetched through the relay and shown from memory,
// since the browser view's own requests carry no session.
import { useEffect, useState } from 'react';
import { crmFetch } from '../../core';

export function ProtectedImage({ path, alt, className, width }: { path: string; alt: string; className?: string; width?: number }) {
  const [source, setSource] = useState<string | null>(null);
  useEffect(() => {
    let address: string | null = null;
    let current = true;
    crmFetch(path)
      .then(async (response) => {
        if (!response.ok || typeof URL.createObjectURL !== 'function') return;
        const blob = await response.blob();
        if (!current) return;
        address = URL.createObjectURL(blob);
        setSource(address);
      })
      .catch(() => undefined);
    return () => {
      current = false;
      if (address) URL.revokeObjectURL(address);
    };
  }, [path]);
  return <img src={source ?? undefined} alt={alt} className={className} width={width} data-src={path} />;
}
