// The vehicle photo: pictures only from allowed hosts, a drawn placeholder when there is none or it fails.
import { useState } from 'react';
import { CAR_IMAGE_HOST, SITE_ORIGIN } from '../core';
import { CarIcon } from './icons';

export type CarPhotoVariant = 'list' | 'compact' | 'hero' | 'schedule';

const PLACEHOLDER_SIZE: Record<CarPhotoVariant, number> = { list: 30, compact: 20, hero: 49, schedule: 19 };

function allowedHosts(): string[] {
  const siteHost = new URL(SITE_ORIGIN).host.toLowerCase();
  return [siteHost, `www.${siteHost}`, CAR_IMAGE_HOST.toLowerCase()].filter(Boolean);
}

/** The address a vehicle picture may load from, or null. */
export function carPhotoAddress(imagePath: string | null | undefined): string | null {
  const path = (imagePath ?? '').trim();
  if (!path) return null;
  if (path.startsWith('/catalog/cars/')) return SITE_ORIGIN + path;
  const lower = path.toLowerCase();
  for (const host of allowedHosts()) {
    if (lower.startsWith(`https://${host}/`)) return path;
  }
  return null;
}

export interface CrmCarPhotoProps {
  imagePath?: string | null;
  alt: string;
  variant?: CarPhotoVariant;
  className?: string;
}

export function CrmCarPhoto({ imagePath, alt, variant = 'list', className = '' }: CrmCarPhotoProps) {
  const address = carPhotoAddress(imagePath);
  const [failed, setFailed] = useState<string | null>(null);
  const shown = address !== null && address !== failed;
  const classes = ['sto-car-photo', `sto-car-photo-${variant}`, shown ? 'has-photo' : 'is-placeholder', className]
    .filter(Boolean)
    .join(' ');
  return (
    <span className={classes} role="img" aria-label={shown ? alt : `Нет фото: ${alt}`}>
      {shown ? (
        <img
          src={address}
          alt={alt}
          loading="lazy"
          decoding="async"
          referrerPolicy="no-referrer"
          onError={() => setFailed(address)}
        />
      ) : (
        <CarIcon size={PLACEHOLDER_SIZE[variant]} strokeWidth={1.5} />
      )}
    </span>
  );
}
