// The icon keys of the popular service cards, with their labels and glyphs.
import {
  ActivityIcon,
  AdjustmentsIcon,
  ArrowMergeIcon,
  BatteryChargingIcon,
  BoltIcon,
  BrushIcon,
  BulbIcon,
  CarIcon,
  CircleDotIcon,
  CircleGaugeIcon,
  CrosshairIcon,
  DiscIcon,
  DropletsIcon,
  FanIcon,
  FuelPumpIcon,
  GaugeIcon,
  HammerIcon,
  SettingsIcon,
  ShieldCheckIcon,
  SlidersIcon,
  SnowflakeIcon,
  SparklesIcon,
  ThermometerIcon,
  ToolIcon,
  WindIcon,
  WindowIcon,
  ZoomScanIcon,
  type Icon,
} from '../../shared/icons';

export interface ServiceIcon {
  key: string;
  label: string;
  glyph: Icon;
}

export const SERVICE_ICONS: readonly ServiceIcon[] = [
  { key: 'wrench', label: 'Ремонт', glyph: ToolIcon },
  { key: 'gauge', label: 'ТО / приборы', glyph: GaugeIcon },
  { key: 'oil', label: 'Масло', glyph: DropletsIcon },
  { key: 'disc', label: 'Тормоза', glyph: DiscIcon },
  { key: 'tires', label: 'Шины', glyph: CircleDotIcon },
  { key: 'diagnostics', label: 'Диагностика', glyph: ZoomScanIcon },
  { key: 'engine', label: 'Двигатель', glyph: SettingsIcon },
  { key: 'battery', label: 'Аккумулятор', glyph: BatteryChargingIcon },
  { key: 'electric', label: 'Электрика', glyph: BoltIcon },
  { key: 'snowflake', label: 'Кондиционер', glyph: SnowflakeIcon },
  { key: 'fan', label: 'Климат', glyph: FanIcon },
  { key: 'suspension', label: 'Подвеска', glyph: ActivityIcon },
  { key: 'alignment', label: 'Сход-развал', glyph: CrosshairIcon },
  { key: 'fuel', label: 'Топливная', glyph: FuelPumpIcon },
  { key: 'exhaust', label: 'Выхлоп', glyph: WindIcon },
  { key: 'paint', label: 'Кузов / покраска', glyph: BrushIcon },
  { key: 'body', label: 'Кузовной ремонт', glyph: HammerIcon },
  { key: 'wash', label: 'Детейлинг', glyph: SparklesIcon },
  { key: 'lights', label: 'Свет', glyph: BulbIcon },
  { key: 'cooling', label: 'Охлаждение', glyph: ThermometerIcon },
  { key: 'safety', label: 'Безопасность', glyph: ShieldCheckIcon },
  { key: 'car', label: 'Общее авто', glyph: CarIcon },
  { key: 'settings', label: 'Механика', glyph: AdjustmentsIcon },
  { key: 'glass', label: 'Автостекла и зеркала', glyph: WindowIcon },
  { key: 'transmission', label: 'Трансмиссия и сцепление', glyph: ArrowMergeIcon },
  { key: 'steering', label: 'Рулевое управление', glyph: CircleGaugeIcon },
  { key: 'gas', label: 'Газобаллонное оборудование', glyph: FuelPumpIcon },
  { key: 'tuning', label: 'Тюнинг и оборудование', glyph: SlidersIcon },
  { key: 'locksmith', label: 'Слесарный ремонт', glyph: ToolIcon },
  { key: 'search', label: 'Осмотр', glyph: ZoomScanIcon },
];

export const DEFAULT_ICON_KEY = 'wrench';

/** The icon of a key; an unknown or empty key draws the wrench. */
export function serviceIcon(key: string | null | undefined): ServiceIcon {
  return SERVICE_ICONS.find((icon) => icon.key === key) ?? SERVICE_ICONS[0];
}
