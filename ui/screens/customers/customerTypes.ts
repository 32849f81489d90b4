// Customer records as the customer screens read them.

export interface CustomerVehicle {
  id: string;
  label: string;
  plate: string | null;
  vin?: string | null;
  notes?: string | null;
  imagePath: string | null;
  marketplaceCarId?: string | null;
}

export interface CustomerRow {
  id: string;
  name: string;
  phone: string | null;
  notes: string | null;
  avatarPath: string | null;
  marketplaceUserId: string | null;
  vehicles: CustomerVehicle[];
  _count?: { appointments?: number };
}

export interface OrderLineSum {
  quantity: number;
  priceRub: number;
}

export interface CustomerWorkOrder {
  id: string;
  number: number;
  status: string;
  discountRub: number;
  lines: OrderLineSum[];
}

export interface CustomerAppointment {
  id: string;
  startsAt: string;
  status: string;
  workLabel: string | null;
  carLabel: string | null;
  vehicleId: string | null;
  workOrder: CustomerWorkOrder | null;
}

export interface CustomerCard extends CustomerRow {
  appointments: CustomerAppointment[];
}

export interface LinkAudit {
  requests: { vehicleId: string }[];
  events: { id: string; createdAt: string; vehicleId: string | null; action: string; actorRole: string }[];
}

export interface UnlinkedAppointment {
  id: string;
  startsAt: string;
  clientName: string;
  carLabel: string | null;
  workLabel: string | null;
}
