// The card's error line (role alert) and confirmation line (role status).

export function AlertLines({ error, notice }: { error: string; notice?: string }) {
  return (
    <>
      {error ? (
        <p role="alert" className="sto-alert-danger">
          {error}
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
