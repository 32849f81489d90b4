import { SectionPreparing } from '../../shared/SectionPreparing';

export default function BranchesPage() {
  return <SectionPreparing title="Филиалы" />;
}
