import { SectionPreparing } from '../../shared/SectionPreparing';

export default function StockFinancesPage() {
  return <SectionPreparing title="Финансы склада" />;
}
