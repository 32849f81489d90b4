// The answer of GET /partner/native-crm/finance/dashboard and the screen's filters.

export interface FinanceTransaction {
  id: string;
  at: string;
  kind: string;
  description?: string;
  counterparty?: string;
  orderNumber?: string;
  branchId?: string | null;
  amountRub: number;
  status?: string;
}

export interface FinanceAnswer {
  period: { from: string; to: string };
  kpis: {
    billedRub: number;
    closedOrders: number;
    averageOrderRub: number;
    estimatedProfitRub: number | null;
    profitIncomplete: boolean;
    unknownPartQty: number;
    dueRub: number;
    returningPercent: number | null;
    returningCustomers: number;
    identifiedCustomers: number;
  };
  notes: { capped: boolean; revenue?: string; external?: string };
  daily: { date: string; revenueRub: number; orders: number }[];
  byService: { code: string; amountRub: number }[];
  expenses: { category: string; amountRub: number }[];
  leadsBySource: { source: string; total: number }[];
  byBranch: { id: string; name: string; revenueRub: number; grossMarginRub: number | null }[];
  transactions: FinanceTransaction[];
  branches: { id: string; name: string }[];
  masters: { id: string; name: string }[];
}

export interface FinanceFilters {
  from: string;
  to: string;
  branchId: string;
  masterId: string;
  category: string;
  source: string;
}
