import { SectionPreparing } from '../../shared/SectionPreparing';

export function NotificationCentre() {
  return <SectionPreparing title="Уведомления" />;
}
