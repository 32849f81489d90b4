import { useEffect, useState } from 'react';
import { useCrmQuery } from '../../shared/useCrm';
import { DEFAULT_CONFIG, listOf, type Snapshot } from './calendarTypes';
import type { SaveRoutine } from './CalendarSetup';

interface ServicePrice {
  subcategoryId: string;
  subcategoryTitle: string;
  priceRub: number;
}

export function DurationsPanel({ snapshot, busy, save }: { snapshot: Snapshot; busy: boolean; save: SaveRoutine }) {
  const [values, setValues] = useState<Record<string, string>>({});
  const fallback = (snapshot.config ?? DEFAULT_CONFIG).durationMin;
  const prices = listOf<ServicePrice>(useCrmQuery<unknown>('/partner/service-prices').data);
  useEffect(() => {
    const next: Record<string, string> = {};
    for (const d of snapshot.durations ?? []) next[d.subcategoryId] = String(d.durationMin);
    setValues(next);
  }, [snapshot]);
  return (
    <section className="sto-panel">
      <h2>Длительность работ</h2>
      <p className="sto-muted">От длительности зависит доступный клиенту интервал. Цена сохраняется в прайсе СТО.</p>
      {prices
        .filter((p) => p.priceRub > 0)
        .slice(0, 50)
        .map((p) => {
          const value = values[p.subcategoryId] ?? String(fallback);
          return (
            <div key={p.subcategoryId} className="sto-cal-duration">
              <span>{p.subcategoryTitle}</span>
              <input
                type="number"
                min={15}
                max={480}
                aria-label={p.subcategoryTitle}
                value={value}
                onChange={(e) => setValues({ ...values, [p.subcategoryId]: e.target.value })}
              />
              <button
                type="button"
                className="sto-btn sto-btn-small"
                disabled={busy}
                onClick={() =>
                  void save(
                    `/partner/native-crm/durations/${encodeURIComponent(p.subcategoryId)}`,
                    { durationMin: value.trim() === '' ? fallback : Number(value) },
                    'PUT',
                  )
                }
              >
                OK
              </button>
            </div>
          );
        })}
    </section>
  );
}
