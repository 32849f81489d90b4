import { SectionPreparing } from '../../shared/SectionPreparing';

export default function StaffTaskPage() {
  return <SectionPreparing title="Рабочее задание" />;
}
