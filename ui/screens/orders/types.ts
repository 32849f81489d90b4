// Records of the work order screens as the CRM API sends them.

export interface Appointment {
  id: string;
  startsAt?: string | null;
  clientName?: string | null;
  phone?: string | null;
  carLabel?: string | null;
  workLabel?: string | null;
  imagePath?: string | null;
  masterId?: string | null;
  resourceId?: string | null;
  vehicleId?: string | null;
  customerId?: string | null;
}

export interface Resource {
  id: string;
  name: string;
  kind: string;
}

export interface OrderLine {
  id?: string;
  kind: string;
  title: string;
  quantity: number;
  priceRub?: number;
  costRub?: number | null;
  sourceAdditionalWorkId?: string | null;
}

export interface Totals {
  worksRub: number;
  partsRub: number;
  totalRub: number;
  paidRub: number;
  dueRub: number;
  grossProfitRub: number;
}

export interface AdditionalWork {
  id: string;
  title: string;
  priceRub: number;
  status: string;
  comment?: string | null;
  photoFileName?: string | null;
}

export interface StockReservation {
  id: string;
  item?: { sku?: string; title?: string };
  quantity: number;
  status: string;
}

export interface StatusChange {
  id: string;
  data: { from?: string | null; to: string };
  createdAt: string;
}

export interface WorkOrder {
  id: string;
  number: string | number;
  status: string;
  createdAt: string;
  appointmentId: string;
  appointment?: Appointment | null;
  lines?: OrderLine[];
  totals?: Partial<Totals>;
  discountRub?: number;
  requestId?: string | null;
  requestStatus?: string | null;
  bookProposal?: { status: string; resolvedAt?: string | null } | null;
  mileageKm?: number | null;
  fuelLevel?: string | null;
  intakeNotes?: string | null;
  diagnosis?: string | null;
  recommendations?: string | null;
  additionalWorks?: AdditionalWork[];
  stockReservations?: StockReservation[];
  statusHistory?: StatusChange[];
  photos?: { id: string; caption?: string | null }[];
}

export interface Overview {
  waitingParts: string[];
  approvals: string[];
}

export interface Snapshot {
  appointments?: Appointment[];
  resources?: Resource[];
}
