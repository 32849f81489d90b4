// Glyphs used only by the work order screens, drawn like the shared icon set.
import TablerCamera from '@tabler/icons-react/icons/IconCamera';
import TablerChevronRight from '@tabler/icons-react/icons/IconChevronRight';
import TablerCircleCheck from '@tabler/icons-react/icons/IconCircleCheck';
import TablerClipboardCheck from '@tabler/icons-react/icons/IconClipboardCheck';
import TablerClock from '@tabler/icons-react/icons/IconClock';
import TablerCoins from '@tabler/icons-react/icons/IconCoins';
import TablerPlus from '@tabler/icons-react/icons/IconPlus';
import TablerPrinter from '@tabler/icons-react/icons/IconPrinter';
import { outline } from '../../shared/icons';

export const CameraIcon = outline(TablerCamera);
export const ChevronRightIcon = outline(TablerChevronRight);
export const CircleCheckIcon = outline(TablerCircleCheck);
export const ClipboardCheckIcon = outline(TablerClipboardCheck);
export const ClockIcon = outline(TablerClock);
export const CoinsIcon = outline(TablerCoins);
export const PlusIcon = outline(TablerPlus);
export const PrinterIcon = outline(TablerPrinter);
