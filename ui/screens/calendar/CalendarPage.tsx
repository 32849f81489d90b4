import { SectionPreparing } from '../../shared/SectionPreparing';

export default function CalendarPage() {
  return <SectionPreparing title="Календарь" />;
}
