import { SectionPreparing } from '../../shared/SectionPreparing';

export default function OrdersListPage() {
  return <SectionPreparing title="Заказ-наряды" />;
}
