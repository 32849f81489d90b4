import { SectionPreparing } from '../../shared/SectionPreparing';

export default function SupplierApiPage() {
  return <SectionPreparing title="Закупки" />;
}
