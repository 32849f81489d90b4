// The panel's message line: bold, an error as an alert, a confirmation as a status.

export function MessageLine({ error, notice }: { error?: string; notice?: string }) {
  if (error) {
    return (
      <p role="alert" className="admin-message is-error">
        <b>{error}</b>
      </p>
    );
  }
  if (notice) {
    return (
      <p role="status" className="admin-message">
        <b>{notice}</b>
      </p>
    );
  }
  return null;
}
