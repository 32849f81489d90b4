// Vehicle records as the vehicle screens read them.
import type { MaintenanceItem, Recommendation } from './servicePlan';

export interface ListCustomer {
  id: string;
  name: string;
  phone: string | null;
  vehicles: { id: string; label: string; plate: string | null; vin?: string | null; imagePath: string | null }[];
}

export interface VehicleRow {
  id: string;
  label: string;
  plate: string | null;
  vin: string | null;
  imagePath: string | null;
  ownerId: string;
  ownerName: string;
  ownerPhone: string | null;
}

export interface ProfileLine {
  id: string;
  kind: 'WORK' | 'PART' | string;
  title: string;
  quantity: number;
  priceRub: number;
}

export interface ProfileOrder {
  id: string;
  number: number;
  status: string;
  startsAt: string;
  workLabel: string | null;
  mileageKm: number | null;
  diagnosis: string | null;
  totals: { totalRub: number };
  lines: ProfileLine[];
  documents: { id: string; revision: number; createdAt: string; status: string }[];
  photos: { id: string; caption: string | null; createdAt: string }[];
}

export interface MarketplaceCar {
  year: number | null;
  generation: string | null;
  vin: string | null;
  fuel: string | null;
  transmission: string | null;
  engineVolumeL: number | null;
  powerHp: number | null;
}

export interface ProfileVehicle {
  id: string;
  label: string;
  plate: string | null;
  vin: string | null;
  year: number | null;
  generation: string | null;
  engine: string | null;
  fuel: string | null;
  transmission: string | null;
  color: string | null;
  mileageKm: number | null;
  warrantyUntil: string | null;
  imagePath: string | null;
  customer: { id: string; name: string; phone: string | null; marketplaceUserId: string | null } | null;
  marketplaceCar: MarketplaceCar | null;
}

export interface VehicleProfile {
  status: string;
  vehicle: ProfileVehicle;
  orders: ProfileOrder[];
  maintenance?: MaintenanceItem[];
  recommendations?: Recommendation[];
  openRecommendations?: number;
  documentCount: number;
  photoCount: number;
  totalClosedRub: number;
}
