import { SectionPreparing } from '../../shared/SectionPreparing';

export default function ReportsPage() {
  return <SectionPreparing title="Отчёты" />;
}
