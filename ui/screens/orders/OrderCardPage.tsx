import { SectionPreparing } from '../../shared/SectionPreparing';

export default function OrderCardPage() {
  return <SectionPreparing title="Заказ-наряд" />;
}
