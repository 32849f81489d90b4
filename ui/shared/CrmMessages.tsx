// The error line (role alert) and the confirmation line (role status) of a screen.

export function CrmMessages({ error, notice, className = '' }: { error?: string; notice?: string; className?: string }) {
  return (
    <>
      {error ? (
        <p role="alert" className={`sto-error-line ${className}`.trim()}>
          {error}
        </p>
      ) : null}
      {notice ? (
        <p role="status" className={`sto-notice-line ${className}`.trim()}>
          {notice}
        </p>
      ) : null}
    </>
  );
}
