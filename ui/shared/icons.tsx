// The outline icon set: 24 × 24 glyphs in the current text colour. Each icon is imported on its
// own so that the bundle carries only the glyphs in use; add new ones here.
import type { ReactNode, SVGProps } from 'react';
import type { TablerIcon } from '@tabler/icons-react';
import TablerAdjustmentsHorizontal from '@tabler/icons-react/icons/IconAdjustmentsHorizontal';
import TablerArrowRight from '@tabler/icons-react/icons/IconArrowRight';
import TablerArrowUpRight from '@tabler/icons-react/icons/IconArrowUpRight';
import TablerBarcode from '@tabler/icons-react/icons/IconBarcode';
import TablerBell from '@tabler/icons-react/icons/IconBell';
import TablerBuildingWarehouse from '@tabler/icons-react/icons/IconBuildingWarehouse';
import TablerCalendarMonth from '@tabler/icons-react/icons/IconCalendarMonth';
import TablerCar from '@tabler/icons-react/icons/IconCar';
import TablerChartLine from '@tabler/icons-react/icons/IconChartLine';
import TablerChevronDown from '@tabler/icons-react/icons/IconChevronDown';
import TablerClipboardList from '@tabler/icons-react/icons/IconClipboardList';
import TablerExternalLink from '@tabler/icons-react/icons/IconExternalLink';
import TablerFileSearch from '@tabler/icons-react/icons/IconFileSearch';
import TablerInbox from '@tabler/icons-react/icons/IconInbox';
import TablerLayoutDashboard from '@tabler/icons-react/icons/IconLayoutDashboard';
import TablerLoader2 from '@tabler/icons-react/icons/IconLoader2';
import TablerLock from '@tabler/icons-react/icons/IconLock';
import TablerLogout from '@tabler/icons-react/icons/IconLogout';
import TablerMapPin from '@tabler/icons-react/icons/IconMapPin';
import TablerMenu2 from '@tabler/icons-react/icons/IconMenu2';
import TablerPackage from '@tabler/icons-react/icons/IconPackage';
import TablerPhone from '@tabler/icons-react/icons/IconPhone';
import TablerPhoneRinging from '@tabler/icons-react/icons/IconPhoneRinging';
import TablerRefresh from '@tabler/icons-react/icons/IconRefresh';
import TablerSearch from '@tabler/icons-react/icons/IconSearch';
import TablerShieldCheck from '@tabler/icons-react/icons/IconShieldCheck';
import TablerShoppingCart from '@tabler/icons-react/icons/IconShoppingCart';
import TablerTool from '@tabler/icons-react/icons/IconTool';
import TablerUsers from '@tabler/icons-react/icons/IconUsers';
import TablerWallet from '@tabler/icons-react/icons/IconWallet';
import TablerX from '@tabler/icons-react/icons/IconX';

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

export const ArrowRightIcon = outline(TablerArrowRight);
export const ArrowUpRightIcon = outline(TablerArrowUpRight);
export const BarcodeIcon = outline(TablerBarcode);
export const BellIcon = outline(TablerBell);
export const CalendarIcon = outline(TablerCalendarMonth);
export const CarIcon = outline(TablerCar);
export const ChartLineIcon = outline(TablerChartLine);
export const ChevronDownIcon = outline(TablerChevronDown);
export const ClipboardListIcon = outline(TablerClipboardList);
export const CloseIcon = outline(TablerX);
export const DashboardIcon = outline(TablerLayoutDashboard);
export const ExternalLinkIcon = outline(TablerExternalLink);
export const FileSearchIcon = outline(TablerFileSearch);
export const InboxIcon = outline(TablerInbox);
export const LoaderIcon = outline(TablerLoader2);
export const LockIcon = outline(TablerLock);
export const LogoutIcon = outline(TablerLogout);
export const MapPinIcon = outline(TablerMapPin);
export const MenuIcon = outline(TablerMenu2);
export const PackageIcon = outline(TablerPackage);
export const PhoneIcon = outline(TablerPhone);
export const PhoneRingingIcon = outline(TablerPhoneRinging);
export const RefreshIcon = outline(TablerRefresh);
export const SearchIcon = outline(TablerSearch);
export const ShieldCheckIcon = outline(TablerShieldCheck);
export const SlidersIcon = outline(TablerAdjustmentsHorizontal);
export const ToolIcon = outline(TablerTool);
export const UsersIcon = outline(TablerUsers);
export const WalletIcon = outline(TablerWallet);
export const WarehouseIcon = outline(TablerBuildingWarehouse);
export const CartIcon = outline(TablerShoppingCart);
