import { SectionPreparing } from '../../shared/SectionPreparing';

export default function PayrollPage() {
  return <SectionPreparing title="Зарплата" />;
}
