// An intake photo fetched through the API client (it carries the user's authorisation) and shown from
// a temporary object address that is released when the thumbnail leaves the screen.
import { useEffect, useState } from 'react';
import { crmFetch } from '../../core';
import { CameraIcon } from '../../shared/recordIcons';

export function SecureThumbnail({ orderId, photoId, alt }: { orderId: string; photoId: string; alt: string }) {
  const [address, setAddress] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    let made: string | null = null;
    crmFetch(`/partner/native-crm/orders/${encodeURIComponent(orderId)}/photos/${encodeURIComponent(photoId)}`)
      .then(async (response) => {
        const type = response.headers.get('Content-Type') ?? '';
        if (!response.ok || !type.startsWith('image/')) return;
        const blob = await response.blob();
        if (gone) return;
        made = URL.createObjectURL(blob);
        setAddress(made);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      if (made) URL.revokeObjectURL(made);
    };
  }, [orderId, photoId]);
  if (!address) {
    return (
      <span className="sto-vehicle-secure-placeholder">
        <CameraIcon size={24} />
      </span>
    );
  }
  return <img className="sto-vehicle-secure-thumbnail" src={address} alt={alt} />;
}
