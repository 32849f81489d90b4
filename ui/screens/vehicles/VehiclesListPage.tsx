import { SectionPreparing } from '../../shared/SectionPreparing';

export default function VehiclesListPage() {
  return <SectionPreparing title="Авто" />;
}
