import { SectionPreparing } from '../../shared/SectionPreparing';

export default function DashboardPage() {
  return <SectionPreparing title="Дашборд" />;
}
