// Stand-in for a section whose screen is not in this build yet.

export function SectionPreparing({ title }: { title: string }) {
  return (
    <section className="sto-preparing" aria-labelledby="sto-preparing-title">
      <h1 id="sto-preparing-title">{title}</h1>
      <p>Раздел готовится и появится в одном из следующих обновлений приложения.</p>
    </section>
  );
}
