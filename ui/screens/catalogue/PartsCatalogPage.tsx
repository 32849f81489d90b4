import { SectionPreparing } from '../../shared/SectionPreparing';

export default function PartsCatalogPage() {
  return <SectionPreparing title="Каталог запчастей" />;
}
