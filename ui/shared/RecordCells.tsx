// Cells that the registers draw the same way: a work order's number and open links, the status pill,
// the person with a phone line and the car with its photo.
import type { ReactNode } from 'react';
import { CrmCarPhoto } from './CrmCarPhoto';
import { CrmLink } from './CrmLink';
import { ChevronRightIcon } from './icons';

export const orderHref = (id: string) => `/orders/${encodeURIComponent(id)}`;

/** A status pill: `sto-status` with a tone (`teal`, `amber`, …) or none. */
export function StatusPill({ text, tone }: { text: string; tone?: string }) {
  return <span className={tone ? `sto-status ${tone}` : 'sto-status'}>{text}</span>;
}

/** The order's number as a link to its card. */
export function OrderNumberLink({ id, children }: { id: string; children: ReactNode }) {
  return <CrmLink href={orderHref(id)}>{children}</CrmLink>;
}

/** The icon link at a row's end that opens the order ("Открыть наряд <number>"). */
export function OpenOrderLink({ id, number, title, icon }: { id: string; number: number | string; title?: string; icon?: ReactNode }) {
  return (
    <CrmLink href={orderHref(id)} title={title} aria-label={`Открыть наряд ${number}`}>
      {icon ?? <ChevronRightIcon size={16} />}
    </CrmLink>
  );
}

/** The person's name with, when a phone line is asked for, the phone or the text for none under it. */
export function PersonCell({ name, phone, noPhone }: { name?: string | null; phone?: string | null; noPhone?: string }) {
  return (
    <>
      {name || '—'}
      {noPhone !== undefined ? <div className="sto-muted">{phone || noPhone}</div> : null}
    </>
  );
}

/** The car's small photo beside its label (or `empty`). */
export function CarCell({
  imagePath,
  label,
  empty = '—',
  alt = 'Автомобиль',
  className,
}: {
  imagePath?: string | null;
  label?: string | null;
  empty?: string;
  alt?: string;
  className?: string;
}) {
  return (
    <span className={className ? `sto-car-cell ${className}` : 'sto-car-cell'}>
      <CrmCarPhoto variant="compact" imagePath={imagePath} alt={label || alt} />
      <span>{label || empty}</span>
    </span>
  );
}
