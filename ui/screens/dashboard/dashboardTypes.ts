// The answer of GET /partner/native-crm/dashboard.

export interface DashboardOrder {
  id: string;
  number: string;
  status: string;
  waitingParts?: boolean;
  pendingApproval?: boolean;
  dueRub?: number;
  totalRub?: number;
  plannedAt?: string;
  actualAt?: string | null;
  clientName?: string;
  carLabel?: string;
  imagePath?: string | null;
  workLabel?: string;
  partsCount?: number;
  master?: string | null;
}

export interface DashboardTask {
  id: string;
  kind: string;
  title: string;
  description?: string;
  href: string;
  urgent?: boolean;
}

export interface DashboardAnswer {
  service?: { name?: string };
  externalCrmActive?: boolean;
  branches?: { id: string; name: string }[];
  kpis?: {
    openLeads?: number;
    activeOrders?: number;
    paidTodayRub?: number;
    paidYesterdayRub?: number;
    paidDeltaPercent?: number | null;
    todayAppointments?: number;
    tomorrowAppointments?: number;
  };
  orders?: {
    counts?: { working?: number; waitingParts?: number; approval?: number; ready?: number };
    totalActive?: number;
    items?: DashboardOrder[];
  };
  funnel?: { stages?: { stage: string; count: number }[]; total?: number };
  revenue?: { daily?: { day: string; paidRub: number; billedRub: number }[] };
  load?: { posts?: { id: string; name: string; percent: number; cars?: string[] }[] };
  appointments?: { id: string; startsAt: string; clientName?: string; carLabel?: string; workLabel?: string }[];
  tasks?: DashboardTask[];
  supplierPrices?: {
    items?: {
      itemId: string;
      title: string;
      supplier?: string;
      sku?: string;
      percent: number;
      previousRub?: number;
      currentRub?: number;
    }[];
  };
}
