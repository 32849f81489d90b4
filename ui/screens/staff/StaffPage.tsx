import { SectionPreparing } from '../../shared/SectionPreparing';

export default function StaffPage() {
  return <SectionPreparing title="Рабочие задания" />;
}
