// The panel's data and writes: the ten loads asked at once, the station commissions and statements
// that follow the station list, one busy flag, and one message line that a section may claim.
import { useCallback, useEffect, useState } from 'react';
import type { CrmFetchOptions } from '../../core';
import { CrmRequestError, crmJson, jsonBody, useCrmAction, useCrmQuery, type CrmQuery } from '../../shared/useCrm';
import type {
  AdminStation,
  BlogPost,
  CarMake,
  ContractApplication,
  HomepageReview,
  MapKeysState,
  PlatformStats,
  PopularService,
  SitePage,
  Statement,
  StationAmenity,
} from './adminTypes';

export const NEED_ADMIN = 'Нужен аккаунт администратора';
export const API_UNAVAILABLE = 'API недоступен';

/** The figures refused name the missing rights; any load that throws names the API. */
const figuresFailure = (failure: unknown) => (failure instanceof CrmRequestError ? NEED_ADMIN : API_UNAVAILABLE);
/** Other refused loads keep their data silently. */
const loadFailure = (failure: unknown) => (failure instanceof CrmRequestError ? '' : API_UNAVAILABLE);

/** Which line shows the last write's message: the panel's at the end, or the password section's. */
export type MessageLine = 'panel' | 'passwords';

export interface PanelChange {
  path: string;
  method: string;
  /** A JSON body, or a multipart form. */
  body?: unknown;
  success: string;
  /** The text of a failure; empty shows nothing. */
  failure: string | ((failure: unknown) => string);
  line?: MessageLine;
}

export interface StationBilling {
  /** The global rate field's text. */
  globalRate: string;
  /** Each station's individual rate as text, empty when it inherits. */
  rates: Record<string, string>;
  statements: Record<string, Statement>;
}

const list = <T>(query: CrmQuery<T[]>): T[] => (Array.isArray(query.data) ? query.data : []);

function requestOptions(method: string, body: unknown): CrmFetchOptions {
  if (typeof FormData !== 'undefined' && body instanceof FormData) return { method, body };
  if (body === undefined) return { method, headers: { 'Content-Type': 'application/json' } };
  return jsonBody(body, method);
}

async function stationBilling(stations: AdminStation[], signal: AbortSignal) {
  const global = await crmJson<{ globalRate?: unknown }>('/admin/billing/commission', { signal }).then(
    (answer) => (answer && answer.globalRate !== undefined && answer.globalRate !== null ? String(answer.globalRate) : null),
    () => null,
  );
  const rates = await Promise.all(
    stations.map((station) =>
      crmJson<{ individualRate?: unknown }>(`/admin/billing/commission?serviceId=${encodeURIComponent(station.id)}`, { signal }).then(
        (answer) => (answer && answer.individualRate !== undefined && answer.individualRate !== null ? String(answer.individualRate) : ''),
        () => '',
      ),
    ),
  );
  const statements = await Promise.all(
    stations.map((station) =>
      crmJson<Statement>(`/admin/billing/statement/${encodeURIComponent(station.id)}`, { signal }).then(
        (answer) => answer,
        () => null,
      ),
    ),
  );
  return {
    global,
    rates: Object.fromEntries(stations.map((station, index) => [station.id, rates[index]])),
    statements: Object.fromEntries(
      stations.flatMap((station, index) => (statements[index] ? [[station.id, statements[index] as Statement]] : [])),
    ),
  };
}

export function useAdminPanel() {
  const stats = useCrmQuery<PlatformStats>('/admin/stats', { describe: figuresFailure });
  const services = useCrmQuery<AdminStation[]>('/admin/services', { describe: loadFailure });
  const popular = useCrmQuery<PopularService[]>('/admin/popular-services', { describe: loadFailure });
  const blog = useCrmQuery<BlogPost[]>('/admin/blog-posts', { describe: loadFailure });
  const reviews = useCrmQuery<HomepageReview[]>('/admin/homepage-reviews', { describe: loadFailure });
  const contracts = useCrmQuery<ContractApplication[]>('/admin/partner-contracts', { describe: loadFailure });
  const mapKeys = useCrmQuery<MapKeysState>('/admin/settings/yandex', { describe: loadFailure });
  const makes = useCrmQuery<CarMake[]>('/catalog/makes', { describe: loadFailure });
  const amenities = useCrmQuery<StationAmenity[]>('/service-amenities', { describe: loadFailure });
  const sitePages = useCrmQuery<SitePage[]>('/admin/site-pages', { describe: loadFailure });
  const queries = [stats, services, popular, blog, reviews, contracts, mapKeys, makes, amenities, sitePages];

  // Each reload function lives as long as its query, so the list is the same on every render.
  const reloads = queries.map((query) => query.reload);
  const reloadAll = useCallback(() => Promise.all(reloads.map((reload) => reload())).then(() => undefined), reloads);

  const [billing, setBilling] = useState<StationBilling>({ globalRate: '5', rates: {}, statements: {} });
  const stationList = services.data;
  useEffect(() => {
    if (!Array.isArray(stationList)) return undefined;
    const controller = new AbortController();
    void stationBilling(stationList, controller.signal).then((loaded) => {
      if (controller.signal.aborted) return;
      setBilling((previous) => ({
        globalRate: loaded.global ?? previous.globalRate,
        rates: loaded.rates,
        statements: loaded.statements,
      }));
    });
    return () => controller.abort();
  }, [stationList]);

  const action = useCrmAction();
  const [line, setLine] = useState<MessageLine>('panel');

  /** Runs one write; a success reloads the whole panel. True on success. */
  const change = useCallback(
    async ({ path, method, body, success, failure, line: target = 'panel' }: PanelChange) => {
      if (action.busy) return false;
      setLine(target);
      const describe = typeof failure === 'function' ? failure : () => failure;
      const answer = await action.run(path, requestOptions(method, body), success, { describe });
      if (answer === undefined) return false;
      if (target === 'panel') await reloadAll();
      return true;
    },
    [action, reloadAll],
  );

  /** Shows a message of the panel's own checks (nothing is sent). */
  const say = useCallback(
    (text: string, target: MessageLine = 'panel') => {
      setLine(target);
      action.setNotice('');
      action.setError(text);
    },
    [action],
  );

  const loadMessage = stats.error || queries.map((query) => query.error).find((text) => text !== '') || '';

  return {
    stats: stats.data,
    stations: list(services),
    popular: list(popular),
    blog: list(blog),
    reviews: list(reviews),
    contracts: list(contracts),
    mapKeys: mapKeys.data,
    makes: list(makes),
    amenities: list(amenities),
    sitePages: list(sitePages),
    billing,
    setBilling,
    change,
    say,
    busy: action.busy,
    message: { line, error: action.error, notice: action.notice, load: loadMessage },
  };
}

export type AdminPanel = ReturnType<typeof useAdminPanel>;
