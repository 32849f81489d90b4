import { SectionPreparing } from '../../shared/SectionPreparing';

export default function ProcurementManagePage() {
  return <SectionPreparing title="Управление закупками" />;
}
