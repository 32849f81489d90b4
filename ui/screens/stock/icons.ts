// Glyphs used only by the stock screens, drawn like the shared icon set.
import TablerAlertTriangle from '@tabler/icons-react/icons/IconAlertTriangle';
import TablerArrowsLeftRight from '@tabler/icons-react/icons/IconArrowsLeftRight';
import TablerArrowBarUp from '@tabler/icons-react/icons/IconArrowBarUp';
import TablerBoxes from '@tabler/icons-react/icons/IconBoxMultiple';
import TablerCamera from '@tabler/icons-react/icons/IconCamera';
import TablerChevronRight from '@tabler/icons-react/icons/IconChevronRight';
import TablerDeviceFloppy from '@tabler/icons-react/icons/IconDeviceFloppy';
import TablerPencil from '@tabler/icons-react/icons/IconPencil';
import TablerPlus from '@tabler/icons-react/icons/IconPlus';
import TablerScan from '@tabler/icons-react/icons/IconScan';
import TablerTruck from '@tabler/icons-react/icons/IconTruck';
import { outline } from '../../shared/icons';

export const WarningIcon = outline(TablerAlertTriangle);
export const MoveIcon = outline(TablerArrowsLeftRight);
export const WriteOffIcon = outline(TablerArrowBarUp);
export const BoxesIcon = outline(TablerBoxes);
export const CameraIcon = outline(TablerCamera);
export const ChevronRightIcon = outline(TablerChevronRight);
export const SaveIcon = outline(TablerDeviceFloppy);
export const PencilIcon = outline(TablerPencil);
export const PlusIcon = outline(TablerPlus);
export const ScanIcon = outline(TablerScan);
export const TruckIcon = outline(TablerTruck);
