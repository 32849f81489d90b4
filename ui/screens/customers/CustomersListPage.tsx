import { SectionPreparing } from '../../shared/SectionPreparing';

export default function CustomersListPage() {
  return <SectionPreparing title="Клиенты" />;
}
