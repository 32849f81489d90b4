import { SectionPreparing } from '../../shared/SectionPreparing';

export default function LeadsPage() {
  return <SectionPreparing title="Заявки" />;
}
