// A modal dialog over a dimmed page: heading, optional close button, body and a row of actions.
import type { ReactNode } from 'react';
import { useId } from 'react';
import { CloseIcon } from './icons';

export function CrmDialog({
  title,
  label,
  onClose,
  actions,
  wide = false,
  children,
}: {
  title: string;
  /** The dialog's accessible name when it differs from the heading. */
  label?: string;
  /** Shows a close button (accessible name "Закрыть") in the heading row. */
  onClose?: () => void;
  /** The buttons of the bottom row. */
  actions?: ReactNode;
  wide?: boolean;
  children?: ReactNode;
}) {
  const headingId = useId();
  return (
    <div className="sto-modal-backdrop">
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        aria-labelledby={label ? undefined : headingId}
        className={wide ? 'sto-modal is-wide' : 'sto-modal'}
      >
        <header className="sto-modal-head">
          <h2 id={headingId}>{title}</h2>
          {onClose ? (
            <button type="button" className="sto-btn sto-btn-icon" aria-label="Закрыть" onClick={onClose}>
              <CloseIcon size={18} />
            </button>
          ) : null}
        </header>
        {children}
        {actions ? <footer className="sto-modal-foot">{actions}</footer> : null}
      </div>
    </div>
  );
}
