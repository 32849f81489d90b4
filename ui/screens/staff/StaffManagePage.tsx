import { SectionPreparing } from '../../shared/SectionPreparing';

export default function StaffManagePage() {
  return <SectionPreparing title="Сотрудники" />;
}
