// The options of a select whose choices are [code, label, ...] tuples.
export function CodeOptions({ choices }: { choices: ReadonlyArray<readonly [string, string, ...unknown[]]> }) {
  return (
    <>
      {choices.map(([code, label]) => (
        <option key={code} value={code}>
          {label}
        </option>
      ))}
    </>
  );
}
