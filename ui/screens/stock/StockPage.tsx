import { SectionPreparing } from '../../shared/SectionPreparing';

export default function StockPage() {
  return <SectionPreparing title="Склад" />;
}
