import { SectionPreparing } from '../../shared/SectionPreparing';

export default function FinancePage() {
  return <SectionPreparing title="Финансы" />;
}
