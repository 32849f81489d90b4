// Glyphs used only by the dashboard, drawn like the shared icon set.
import TablerAlertCircle from '@tabler/icons-react/icons/IconAlertCircle';
import TablerCheck from '@tabler/icons-react/icons/IconCheck';
import TablerClipboardCheck from '@tabler/icons-react/icons/IconClipboardCheck';
import TablerCoins from '@tabler/icons-react/icons/IconCoins';
import TablerFilePlus from '@tabler/icons-react/icons/IconFilePlus';
import TablerTruck from '@tabler/icons-react/icons/IconTruck';
import { outline } from '../../shared/icons';

export const AlertCircleIcon = outline(TablerAlertCircle);
export const CheckIcon = outline(TablerCheck);
export const ClipboardCheckIcon = outline(TablerClipboardCheck);
export const CoinsIcon = outline(TablerCoins);
export const FilePlusIcon = outline(TablerFilePlus);
export const TruckIcon = outline(TablerTruck);
