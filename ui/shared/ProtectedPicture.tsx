// A picture of the CRM API that needs the session. The browser view's own requests carry no sign-in,
// so the bytes come through the relay (crmFetch) and show from a temporary object address, released
// when the picture leaves the screen or its path changes. While loading, and when the answer is no
// image, a placeholder with a camera icon stands in. With `opens`, a click shows the full picture in
// a dialog inside the app.
import type { ReactNode } from 'react';
import { useEffect, useState } from 'react';
import { crmFetch } from '../core';
import { CrmDialog } from './CrmDialog';
import { CameraIcon } from './icons';

/** The object address of the picture at `path`, or null while loading or when it failed. */
export function useProtectedPicture(path: string): string | null {
  const [shown, setShown] = useState<{ path: string; address: string } | null>(null);
  useEffect(() => {
    let gone = false;
    let made: string | null = null;
    crmFetch(path)
      .then(async (response) => {
        const type = response.headers.get('Content-Type') ?? '';
        if (!response.ok || !type.toLowerCase().startsWith('image/')) return;
        const blob = await response.blob();
        if (gone || typeof URL.createObjectURL !== 'function') return;
        made = URL.createObjectURL(blob);
        setShown({ path, address: made });
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      if (made) URL.revokeObjectURL(made);
    };
  }, [path]);
  return shown && shown.path === path ? shown.address : null;
}

export function ProtectedPicture({
  path,
  alt,
  className,
  placeholderClassName,
  width,
  opens = false,
  caption,
}: {
  /** CRM API path of the picture. */
  path: string;
  alt: string;
  /** Class of the image. */
  className?: string;
  /** Extra class of the placeholder. */
  placeholderClassName?: string;
  width?: number;
  /** A click on the picture (and its caption) shows it in full inside the app. */
  opens?: boolean;
  /** Text under the picture, part of the opening button when `opens`. */
  caption?: ReactNode;
}) {
  const address = useProtectedPicture(path);
  const [full, setFull] = useState(false);
  const picture = address ? (
    <img className={className} src={address} alt={alt} width={width} />
  ) : (
    <span
      role="img"
      aria-label={alt}
      className={`sto-picture-placeholder ${placeholderClassName ?? ''}`.trim()}
      style={width ? { width } : undefined}
    >
      <CameraIcon size={24} />
    </span>
  );
  if (!opens) {
    return (
      <>
        {picture}
        {caption}
      </>
    );
  }
  return (
    <>
      <button type="button" className="sto-picture-open" disabled={!address} onClick={() => setFull(true)}>
        {picture}
        {caption}
      </button>
      {full && address ? (
        <CrmDialog title={alt} wide onClose={() => setFull(false)}>
          <img className="sto-picture-full" src={address} alt={alt} />
        </CrmDialog>
      ) : null}
    </>
  );
}
