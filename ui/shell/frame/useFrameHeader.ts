// Header data of the frame: station, operator, staff-only menu, lead counter. Failures keep the defaults.
import { useEffect, useState } from 'react';
import { crmFetch } from '../../core';
import { leadCount } from './menu';

export interface FrameHeader {
  stationName: string;
  operatorName: string;
  staffOnly: boolean;
  leadCount: number;
}

interface Loaded {
  centerName: string;
  serviceName: string;
  operatorName: string;
  staffOnly: boolean;
  leadCount: number;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function useFrameHeader(): FrameHeader {
  const [loaded, setLoaded] = useState<Loaded>({
    centerName: '',
    serviceName: '',
    operatorName: '',
    staffOnly: false,
    leadCount: 0,
  });

  useEffect(() => {
    const controller = new AbortController();
    const { signal } = controller;
    const update = (patch: Partial<Loaded>) => {
      if (!signal.aborted) setLoaded((current) => ({ ...current, ...patch }));
    };
    const get = async (path: string): Promise<Record<string, unknown>> => {
      const response = await crmFetch(path, { signal });
      if (!response.ok) throw new Error(String(response.status));
      const body: unknown = await response.json();
      return body && typeof body === 'object' ? (body as Record<string, unknown>) : {};
    };
    const ignore = () => undefined;

    get('/partner/native-crm')
      .then((snapshot) => {
        const center = snapshot.center as { name?: unknown } | undefined;
        update({ centerName: text(center?.name) });
      })
      .catch(ignore);
    get('/me')
      .then(async (me) => {
        update({ operatorName: text(me.name) });
        if (me.role !== 'CLIENT') return;
        try {
          const staff = await get('/partner/native-crm/staff/me');
          update({ staffOnly: staff.role !== 'TEST_MANAGER', serviceName: text(staff.serviceName) });
        } catch {
          update({ staffOnly: true });
        }
      })
      .catch(ignore);
    get('/partner/native-crm/leads/summary')
      .then((summary) => update({ leadCount: leadCount(summary) }))
      .catch(ignore);
    return () => controller.abort();
  }, []);

  return {
    stationName: loaded.serviceName || loaded.centerName || 'Моё СТО',
    operatorName: loaded.operatorName || 'Сотрудник СТО',
    staffOnly: loaded.staffOnly,
    leadCount: loaded.leadCount,
  };
}
