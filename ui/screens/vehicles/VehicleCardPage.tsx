import { SectionPreparing } from '../../shared/SectionPreparing';

export default function VehicleCardPage() {
  return <SectionPreparing title="Автомобиль" />;
}
