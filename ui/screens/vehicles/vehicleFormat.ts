// Dates, kilometres, states and the facts of the vehicle card.
import { formatMoscowDate } from '../../shared/moscowTime';
import type { ProfileOrder, ProfileVehicle } from './vehicleTypes';

export const cardDate = (value: string | null | undefined) => formatMoscowDate(value ?? '');

const KM = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 0 });
export const formatKm = (km: number) => `${KM.format(km)} км`;

const STATES: Record<string, string> = {
  NONE: 'На учёте',
  OPEN: 'Открыт',
  IN_PROGRESS: 'В работе',
  READY: 'Готов к выдаче',
  CLOSED: 'Закрыт',
};
export const stateLabel = (code: string) => STATES[code] ?? code;

export const isDone = (order: ProfileOrder) => order.status === 'READY' || order.status === 'CLOSED';

export function titles(order: ProfileOrder, kind: string): string {
  return order.lines
    .filter((line) => line.kind === kind)
    .map((line) => line.title)
    .join(', ');
}

export function engineText(vehicle: ProfileVehicle): string {
  if (vehicle.engine) return vehicle.engine;
  const car = vehicle.marketplaceCar;
  const parts = [
    car?.engineVolumeL != null ? `${car.engineVolumeL} л` : '',
    car?.powerHp != null ? `${car.powerHp} л.с.` : '',
  ].filter(Boolean);
  return parts.length ? parts.join(' · ') : 'Не указан';
}

export type Warranty = 'Действует' | 'Истекла' | 'Нет данных';

export function warrantyState(until: string | null, now: number): Warranty {
  if (!until) return 'Нет данных';
  const end = new Date(until).getTime();
  if (Number.isNaN(end)) return 'Нет данных';
  return end > now ? 'Действует' : 'Истекла';
}
