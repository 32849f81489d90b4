// The outline icon set, the one module of icons: 24 × 24 glyphs in the current text colour. Each
// glyph is imported on its own so that the bundle carries only the glyphs listed here; add new ones
// here, never in a screen's folder.
import type { ReactNode, SVGProps } from 'react';
import type { TablerIcon } from '@tabler/icons-react';
import TablerActivity from '@tabler/icons-react/icons/IconActivity';
import TablerAddressBook from '@tabler/icons-react/icons/IconAddressBook';
import TablerAdjustmentsHorizontal from '@tabler/icons-react/icons/IconAdjustmentsHorizontal';
import TablerAlertCircle from '@tabler/icons-react/icons/IconAlertCircle';
import TablerAlertTriangle from '@tabler/icons-react/icons/IconAlertTriangle';
import TablerArrowBackUp from '@tabler/icons-react/icons/IconArrowBackUp';
import TablerArrowBarUp from '@tabler/icons-react/icons/IconArrowBarUp';
import TablerArrowDownRight from '@tabler/icons-react/icons/IconArrowDownRight';
import TablerArrowLeft from '@tabler/icons-react/icons/IconArrowLeft';
import TablerArrowRight from '@tabler/icons-react/icons/IconArrowRight';
import TablerArrowUpRight from '@tabler/icons-react/icons/IconArrowUpRight';
import TablerArrowsLeftRight from '@tabler/icons-react/icons/IconArrowsLeftRight';
import TablerBarcode from '@tabler/icons-react/icons/IconBarcode';
import TablerBell from '@tabler/icons-react/icons/IconBell';
import TablerBellOff from '@tabler/icons-react/icons/IconBellOff';
import TablerBoxes from '@tabler/icons-react/icons/IconBoxMultiple';
import TablerBuildingWarehouse from '@tabler/icons-react/icons/IconBuildingWarehouse';
import TablerCalendar from '@tabler/icons-react/icons/IconCalendar';
import TablerCalendarMonth from '@tabler/icons-react/icons/IconCalendarMonth';
import TablerCalendarPlus from '@tabler/icons-react/icons/IconCalendarPlus';
import TablerCalendarTime from '@tabler/icons-react/icons/IconCalendarTime';
import TablerCamera from '@tabler/icons-react/icons/IconCamera';
import TablerCar from '@tabler/icons-react/icons/IconCar';
import TablerChartBar from '@tabler/icons-react/icons/IconChartBar';
import TablerChartLine from '@tabler/icons-react/icons/IconChartLine';
import TablerCheck from '@tabler/icons-react/icons/IconCheck';
import TablerChecks from '@tabler/icons-react/icons/IconChecks';
import TablerChevronDown from '@tabler/icons-react/icons/IconChevronDown';
import TablerChevronLeft from '@tabler/icons-react/icons/IconChevronLeft';
import TablerChevronRight from '@tabler/icons-react/icons/IconChevronRight';
import TablerCircleCheck from '@tabler/icons-react/icons/IconCircleCheck';
import TablerClipboard from '@tabler/icons-react/icons/IconClipboard';
import TablerClipboardCheck from '@tabler/icons-react/icons/IconClipboardCheck';
import TablerClipboardList from '@tabler/icons-react/icons/IconClipboardList';
import TablerClock from '@tabler/icons-react/icons/IconClock';
import TablerCoins from '@tabler/icons-react/icons/IconCoins';
import TablerCopy from '@tabler/icons-react/icons/IconCopy';
import TablerDeviceFloppy from '@tabler/icons-react/icons/IconDeviceFloppy';
import TablerDots from '@tabler/icons-react/icons/IconDots';
import TablerDownload from '@tabler/icons-react/icons/IconDownload';
import TablerExternalLink from '@tabler/icons-react/icons/IconExternalLink';
import TablerFilePlus from '@tabler/icons-react/icons/IconFilePlus';
import TablerFileSearch from '@tabler/icons-react/icons/IconFileSearch';
import TablerFileText from '@tabler/icons-react/icons/IconFileText';
import TablerFilterX from '@tabler/icons-react/icons/IconFilterX';
import TablerInbox from '@tabler/icons-react/icons/IconInbox';
import TablerInfoCircle from '@tabler/icons-react/icons/IconInfoCircle';
import TablerLayoutDashboard from '@tabler/icons-react/icons/IconLayoutDashboard';
import TablerLayoutKanban from '@tabler/icons-react/icons/IconLayoutKanban';
import TablerList from '@tabler/icons-react/icons/IconList';
import TablerLoader2 from '@tabler/icons-react/icons/IconLoader2';
import TablerLock from '@tabler/icons-react/icons/IconLock';
import TablerLogout from '@tabler/icons-react/icons/IconLogout';
import TablerMapPin from '@tabler/icons-react/icons/IconMapPin';
import TablerMenu2 from '@tabler/icons-react/icons/IconMenu2';
import TablerMessage from '@tabler/icons-react/icons/IconMessage';
import TablerPackage from '@tabler/icons-react/icons/IconPackage';
import TablerPencil from '@tabler/icons-react/icons/IconPencil';
import TablerPhone from '@tabler/icons-react/icons/IconPhone';
import TablerPhoneCall from '@tabler/icons-react/icons/IconPhoneCall';
import TablerPhoneOutgoing from '@tabler/icons-react/icons/IconPhoneOutgoing';
import TablerPhoneRinging from '@tabler/icons-react/icons/IconPhoneRinging';
import TablerPhoneX from '@tabler/icons-react/icons/IconPhoneX';
import TablerPlus from '@tabler/icons-react/icons/IconPlus';
import TablerPrinter from '@tabler/icons-react/icons/IconPrinter';
import TablerRefresh from '@tabler/icons-react/icons/IconRefresh';
import TablerScan from '@tabler/icons-react/icons/IconScan';
import TablerSearch from '@tabler/icons-react/icons/IconSearch';
import TablerSettings from '@tabler/icons-react/icons/IconSettings';
import TablerShield from '@tabler/icons-react/icons/IconShield';
import TablerShieldCheck from '@tabler/icons-react/icons/IconShieldCheck';
import TablerShoppingCart from '@tabler/icons-react/icons/IconShoppingCart';
import TablerTool from '@tabler/icons-react/icons/IconTool';
import TablerTrendingUp from '@tabler/icons-react/icons/IconTrendingUp';
import TablerTruck from '@tabler/icons-react/icons/IconTruck';
import TablerUser from '@tabler/icons-react/icons/IconUser';
import TablerUserCog from '@tabler/icons-react/icons/IconUserCog';
import TablerUserPlus from '@tabler/icons-react/icons/IconUserPlus';
import TablerUsers from '@tabler/icons-react/icons/IconUsers';
import TablerWallet from '@tabler/icons-react/icons/IconWallet';
import TablerX from '@tabler/icons-react/icons/IconX';
import TablerDisc from '@tabler/icons-react/icons/IconDisc';
import TablerDroplets from '@tabler/icons-react/icons/IconDroplets';
import TablerFilter from '@tabler/icons-react/icons/IconFilter';
import TablerGauge from '@tabler/icons-react/icons/IconGauge';

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, 'ref' | 'stroke' | 'strokeWidth'> {
  size?: number;
  strokeWidth?: number;
  title?: string;
  children?: ReactNode;
}

export type Icon = (props: IconProps) => JSX.Element;

/** Wraps a glyph: size and stroke width defaults, hidden from assistive technology unless labelled. */
export function outline(Glyph: TablerIcon): Icon {
  function OutlineIcon({ size = 24, strokeWidth = 2, children, ...rest }: IconProps) {
    const labelled =
      Boolean(rest['aria-label']) || Boolean(rest['aria-labelledby']) || Boolean(rest.title) || children != null;
    return (
      <Glyph size={size} stroke={strokeWidth} aria-hidden={labelled ? undefined : true} {...rest}>
        {children}
      </Glyph>
    );
  }
  return OutlineIcon;
}

export const ActivityIcon = /*#__PURE__*/ outline(TablerActivity);
export const AlertCircleIcon = /*#__PURE__*/ outline(TablerAlertCircle);
export const ArrowBackUpIcon = /*#__PURE__*/ outline(TablerArrowBackUp);
export const ArrowDownRightIcon = /*#__PURE__*/ outline(TablerArrowDownRight);
export const ArrowLeftIcon = /*#__PURE__*/ outline(TablerArrowLeft);
export const ArrowRightIcon = /*#__PURE__*/ outline(TablerArrowRight);
export const ArrowUpRightIcon = /*#__PURE__*/ outline(TablerArrowUpRight);
export const BarcodeIcon = /*#__PURE__*/ outline(TablerBarcode);
export const BellIcon = /*#__PURE__*/ outline(TablerBell);
export const BellOffIcon = /*#__PURE__*/ outline(TablerBellOff);
export const BoxesIcon = /*#__PURE__*/ outline(TablerBoxes);
export const CalendarClockIcon = /*#__PURE__*/ outline(TablerCalendarTime);
export const CalendarDayIcon = /*#__PURE__*/ outline(TablerCalendar);
export const CalendarIcon = /*#__PURE__*/ outline(TablerCalendarMonth);
export const CalendarPlusIcon = /*#__PURE__*/ outline(TablerCalendarPlus);
export const CameraIcon = /*#__PURE__*/ outline(TablerCamera);
export const CarIcon = /*#__PURE__*/ outline(TablerCar);
export const CartIcon = /*#__PURE__*/ outline(TablerShoppingCart);
export const ChartBarIcon = /*#__PURE__*/ outline(TablerChartBar);
export const ChartLineIcon = /*#__PURE__*/ outline(TablerChartLine);
export const CheckIcon = /*#__PURE__*/ outline(TablerCheck);
export const ChecksIcon = /*#__PURE__*/ outline(TablerChecks);
export const ChevronDownIcon = /*#__PURE__*/ outline(TablerChevronDown);
export const ChevronLeftIcon = /*#__PURE__*/ outline(TablerChevronLeft);
export const ChevronRightIcon = /*#__PURE__*/ outline(TablerChevronRight);
export const CircleCheckIcon = /*#__PURE__*/ outline(TablerCircleCheck);
export const ClipboardCheckIcon = /*#__PURE__*/ outline(TablerClipboardCheck);
export const ClipboardIcon = /*#__PURE__*/ outline(TablerClipboard);
export const ClipboardListIcon = /*#__PURE__*/ outline(TablerClipboardList);
export const ClockIcon = /*#__PURE__*/ outline(TablerClock);
export const CloseIcon = /*#__PURE__*/ outline(TablerX);
export const CoinsIcon = /*#__PURE__*/ outline(TablerCoins);
export const ContactCardIcon = /*#__PURE__*/ outline(TablerAddressBook);
export const CopyIcon = /*#__PURE__*/ outline(TablerCopy);
export const DashboardIcon = /*#__PURE__*/ outline(TablerLayoutDashboard);
export const DocumentIcon = /*#__PURE__*/ outline(TablerFileText);
export const DotsIcon = /*#__PURE__*/ outline(TablerDots);
export const DownloadIcon = /*#__PURE__*/ outline(TablerDownload);
export const ExternalLinkIcon = /*#__PURE__*/ outline(TablerExternalLink);
export const FilePlusIcon = /*#__PURE__*/ outline(TablerFilePlus);
export const FileSearchIcon = /*#__PURE__*/ outline(TablerFileSearch);
export const FilterXIcon = /*#__PURE__*/ outline(TablerFilterX);
export const InboxIcon = /*#__PURE__*/ outline(TablerInbox);
export const InfoIcon = /*#__PURE__*/ outline(TablerInfoCircle);
export const KanbanIcon = /*#__PURE__*/ outline(TablerLayoutKanban);
export const ListIcon = /*#__PURE__*/ outline(TablerList);
export const LoaderIcon = /*#__PURE__*/ outline(TablerLoader2);
export const LockIcon = /*#__PURE__*/ outline(TablerLock);
export const LogoutIcon = /*#__PURE__*/ outline(TablerLogout);
export const MapPinIcon = /*#__PURE__*/ outline(TablerMapPin);
export const MenuIcon = /*#__PURE__*/ outline(TablerMenu2);
export const MessageIcon = /*#__PURE__*/ outline(TablerMessage);
export const MoveIcon = /*#__PURE__*/ outline(TablerArrowsLeftRight);
export const PackageIcon = /*#__PURE__*/ outline(TablerPackage);
export const PencilIcon = /*#__PURE__*/ outline(TablerPencil);
export const PhoneCallIcon = /*#__PURE__*/ outline(TablerPhoneCall);
export const PhoneIcon = /*#__PURE__*/ outline(TablerPhone);
export const PhoneMissedIcon = /*#__PURE__*/ outline(TablerPhoneX);
export const PhoneOutgoingIcon = /*#__PURE__*/ outline(TablerPhoneOutgoing);
export const PhoneRingingIcon = /*#__PURE__*/ outline(TablerPhoneRinging);
export const PlusIcon = /*#__PURE__*/ outline(TablerPlus);
export const PrinterIcon = /*#__PURE__*/ outline(TablerPrinter);
export const RefreshIcon = /*#__PURE__*/ outline(TablerRefresh);
export const SaveIcon = /*#__PURE__*/ outline(TablerDeviceFloppy);
export const ScanIcon = /*#__PURE__*/ outline(TablerScan);
export const SearchIcon = /*#__PURE__*/ outline(TablerSearch);
export const SettingsIcon = /*#__PURE__*/ outline(TablerSettings);
export const ShieldCheckIcon = /*#__PURE__*/ outline(TablerShieldCheck);
export const ShieldIcon = /*#__PURE__*/ outline(TablerShield);
export const SlidersIcon = /*#__PURE__*/ outline(TablerAdjustmentsHorizontal);
export const ToolIcon = /*#__PURE__*/ outline(TablerTool);
export const TrendingUpIcon = /*#__PURE__*/ outline(TablerTrendingUp);
export const TruckIcon = /*#__PURE__*/ outline(TablerTruck);
export const UserCogIcon = /*#__PURE__*/ outline(TablerUserCog);
export const UserIcon = /*#__PURE__*/ outline(TablerUser);
export const UserPlusIcon = /*#__PURE__*/ outline(TablerUserPlus);
export const UsersIcon = /*#__PURE__*/ outline(TablerUsers);
export const WalletIcon = /*#__PURE__*/ outline(TablerWallet);
export const WarehouseIcon = /*#__PURE__*/ outline(TablerBuildingWarehouse);
export const WarningIcon = /*#__PURE__*/ outline(TablerAlertTriangle);
export const WriteOffIcon = /*#__PURE__*/ outline(TablerArrowBarUp);
export const DiscIcon = outline(TablerDisc);
export const DropletsIcon = outline(TablerDroplets);
export const FunnelIcon = outline(TablerFilter);
export const GaugeIcon = outline(TablerGauge);
