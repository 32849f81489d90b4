import { SectionPreparing } from '../../shared/SectionPreparing';

export default function TelephonyPage() {
  return <SectionPreparing title="Телефония" />;
}
