// Records of the administration panel as the CRM API answers them.

export interface AdminMe {
  role?: string;
  name?: string;
}

export interface PlatformStats {
  users?: number;
  services?: number;
  openRequests?: number;
}

export interface StationOwner {
  name?: string | null;
  phone?: string | null;
  email?: string | null;
}

export interface AdminStation {
  id: string;
  name: string;
  city?: string | null;
  address?: string | null;
  imagePath?: string | null;
  owner?: StationOwner | null;
  verified?: boolean;
  status?: string | null;
  contractStatus?: string | null;
  rating?: number | null;
  reviewCount?: number | null;
}

export interface Statement {
  accruedRub?: number;
  paidRub?: number;
  dueRub?: number;
}

export interface PasswordUser {
  id: string;
  name?: string | null;
  phone?: string | null;
  role?: string | null;
  hasPassword?: boolean;
}

export interface PasswordUsersPage {
  items?: PasswordUser[];
  total?: number;
}

export interface MapKeysState {
  geocoderConfigured?: boolean;
  mapsBrowserConfigured?: boolean;
}

export interface WorkDay {
  enabled?: boolean;
  from?: string;
  to?: string;
}

export interface ContractApplication {
  id: string;
  serviceName?: string | null;
  legalName?: string | null;
  entityType?: string | null;
  inn?: string | null;
  ogrn?: string | null;
  kpp?: string | null;
  legalAddress?: string | null;
  city?: string | null;
  address?: string | null;
  lat?: number | null;
  lng?: number | null;
  contactName?: string | null;
  contactPhone?: string | null;
  contactEmail?: string | null;
  bankName?: string | null;
  bik?: string | null;
  settlementAccount?: string | null;
  correspondentAccount?: string | null;
  imagePath?: string | null;
  serviceIds?: string[] | null;
  makeSlugs?: string[] | null;
  amenityKeys?: string[] | null;
  workSchedule?: Record<string, WorkDay> | null;
  contractNumber?: string | null;
  contractStatus?: string | null;
}

export interface CarMake {
  slug: string;
  name: string;
}

export interface StationAmenity {
  key: string;
  title: string;
}

export interface SitePage {
  id: string;
  slug: string;
  title: string;
  eyebrow?: string | null;
  summary?: string | null;
  content?: string | null;
  ctaLabel?: string | null;
  ctaHref?: string | null;
  secondaryLabel?: string | null;
  secondaryHref?: string | null;
  sortOrder?: number | null;
  active?: boolean;
  updatedAt?: string | null;
}

export interface WorkSubcategory {
  id: string;
  title: string;
  searchTerms?: string | null;
  sortOrder?: number | null;
  active?: boolean;
}

export interface PopularService {
  id: string;
  title: string;
  price?: string | null;
  sortOrder?: number | null;
  iconKey?: string | null;
  active?: boolean;
  imagePath?: string | null;
  subcategories?: WorkSubcategory[] | null;
}

export interface BlogPost {
  id: string;
  title: string;
  slug?: string | null;
  excerpt?: string | null;
  content?: string | null;
  publishedAt?: string | null;
  sortOrder?: number | null;
  active?: boolean;
  imagePath?: string | null;
}

export interface HomepageReview {
  id: string;
  name: string;
  car?: string | null;
  rating?: number | null;
  text?: string | null;
  verified?: boolean;
  active?: boolean;
  sortOrder?: number | null;
}
