import { SectionPreparing } from '../../shared/SectionPreparing';

export default function CustomerCardPage() {
  return <SectionPreparing title="Клиент" />;
}
