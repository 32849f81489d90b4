import { SectionPreparing } from '../../shared/SectionPreparing';

export default function PartnerPage() {
  return <SectionPreparing title="Кабинет партнёра" />;
}
