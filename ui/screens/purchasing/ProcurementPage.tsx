import { SectionPreparing } from '../../shared/SectionPreparing';

export default function ProcurementPage() {
  return <SectionPreparing title="Сравнение цен закупки" />;
}
