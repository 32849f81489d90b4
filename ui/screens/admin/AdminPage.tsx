import { SectionPreparing } from '../../shared/SectionPreparing';

export default function AdminPage() {
  return <SectionPreparing title="Администрирование" />;
}
