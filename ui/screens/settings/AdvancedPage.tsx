import { SectionPreparing } from '../../shared/SectionPreparing';

export default function AdvancedPage() {
  return <SectionPreparing title="Настройки" />;
}
