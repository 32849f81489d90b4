// Icons of the vehicle card's service plan and recommendations.
import { outline } from '../../shared/icons';
import TablerDroplets from '@tabler/icons-react/icons/IconDroplets';
import TablerFilter from '@tabler/icons-react/icons/IconFilter';
import TablerDisc from '@tabler/icons-react/icons/IconDisc';
import TablerGauge from '@tabler/icons-react/icons/IconGauge';
import TablerCircleCheck from '@tabler/icons-react/icons/IconCircleCheck';

export const DropletsIcon = outline(TablerDroplets);
export const FunnelIcon = outline(TablerFilter);
export const DiscIcon = outline(TablerDisc);
export const GaugeIcon = outline(TablerGauge);
export const CircleCheckIcon = outline(TablerCircleCheck);

const POSITION_ICONS = [DropletsIcon, FunnelIcon, DiscIcon];

/** The icon of a maintenance card's position (0 to 2), or the list's gauge. */
export function PlanIcon({ position }: { position: number | 'gauge' }) {
  const Glyph = position === 'gauge' ? GaugeIcon : POSITION_ICONS[position] ?? GaugeIcon;
  return <Glyph size={18} />;
}
