// The customer avatar: an uploaded picture from the CRM API origin, or the initials.
import { useState } from 'react';
import { crmApiUrl } from '../core';

export function initials(name: string): string {
  const letters = name
    .split(' ')
    .filter((word) => word !== '')
    .slice(0, 2)
    .map((word) => Array.from(word)[0])
    .join('')
    .toUpperCase();
  return letters || '?';
}

export function avatarAddress(avatarPath: string | null | undefined): string | null {
  return avatarPath && avatarPath.startsWith('/uploads/') ? crmApiUrl(avatarPath) : null;
}

export interface CrmClientAvatarProps {
  name: string;
  avatarPath?: string | null;
  size?: number;
}

export function CrmClientAvatar({ name, avatarPath, size = 46 }: CrmClientAvatarProps) {
  const address = avatarAddress(avatarPath);
  const [failed, setFailed] = useState<string | null>(null);
  const shown = address !== null && address !== failed;
  return (
    <span
      className="sto-customer-photo"
      style={{ width: size, height: size, minWidth: size, borderRadius: size / 2 }}
    >
      {shown ? (
        <img
          src={address}
          alt={`Фото клиента ${name}`}
          loading="lazy"
          referrerPolicy="no-referrer"
          onError={() => setFailed(address)}
        />
      ) : (
        initials(name)
      )}
    </span>
  );
}
