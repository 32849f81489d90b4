// A modal dialog over a dimmed page: heading, optional close button, body and a row of actions.
import type { FormEvent, ReactNode } from 'react';
import { useId } from 'react';
import { CloseIcon } from './icons';

export function CrmDialog({
  title,
  label,
  onClose,
  actions,
  wide = false,
  onSubmit,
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
  /** Makes the dialog a form: its submit buttons (in the body or the actions) call this. */
  onSubmit?: (event: FormEvent<HTMLFormElement>) => void;
  children?: ReactNode;
}) {
  const headingId = useId();
  const dialog = {
    role: 'dialog',
    'aria-modal': true,
    'aria-label': label,
    'aria-labelledby': label ? undefined : headingId,
    className: wide ? 'sto-modal is-wide' : 'sto-modal',
  } as const;
  const content = (
    <>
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
    </>
  );
  return (
    <div className="sto-modal-backdrop">
      {onSubmit ? (
        <form {...dialog} onSubmit={onSubmit}>
          {content}
        </form>
      ) : (
        <div {...dialog}>{content}</div>
      )}
    </div>
  );
}
