// The two report answers and the filter lists of the reports screen.

export interface SummaryReport {
  period: { from: string; to: string };
  topWorks: { title: string; quantity: number; amountRub: number }[];
  notes: { scope?: string; billed?: string; paid?: string; profit?: string };
}

export interface OperationsReport {
  kpi: {
    closed: number;
    normHours: number | null;
    averageRepairHours: number | null;
    repeatCustomers: number | null;
    rating: number | null;
    complaints: number | null;
  };
  daily: { day: string; created: number; closed: number }[];
  masters: { id: string; name: string; orders: number; closed: number; revenueRub: number; averageRub: number }[];
  sources: { source: string; leads: number; booked: number; conversionPercent: number }[];
  posts: { id: string; name: string; appointments: number }[];
  notes: { repeat?: string; closed?: string; missing?: string };
}

export interface ReportFilters {
  days: number;
  branchId: string;
  masterId: string;
  work: string;
}
