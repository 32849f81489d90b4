// The error line (role alert) and the confirmation line (role status) of a screen. Screens pass
// their texts; the look is the shared one.
import { CloseIcon } from './icons';

export function CrmMessages({
  error,
  notice,
  onDismissError,
  dismissLabel = 'Закрыть сообщение',
}: {
  error?: string;
  notice?: string;
  /** Gives the error line a "×" button that calls this. */
  onDismissError?: () => void;
  /** The accessible name of that button. */
  dismissLabel?: string;
}) {
  return (
    <>
      {error ? (
        <p role="alert" className="sto-alert-danger">
          <span>{error}</span>
          {onDismissError ? (
            <button type="button" aria-label={dismissLabel} onClick={onDismissError}>
              <CloseIcon size={14} />
            </button>
          ) : null}
        </p>
      ) : null}
      {notice ? (
        <p role="status" className="sto-alert-info">
          {notice}
        </p>
      ) : null}
    </>
  );
}
