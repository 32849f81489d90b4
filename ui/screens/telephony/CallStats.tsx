import { RingChart } from '../../shared/charts/RingChart';
import type { RingSlice } from '../../shared/charts/chartMath';
import { statsOf, type Call } from './callJournal';

const ANSWERED = '#0dbb8f';
const MISSED = '#ff6c78';
const OTHERS = '#8ca9cb';

/** Answered from 0, missed after it, the others to the end; shares of the total. */
export function statSlices(answered: number, missed: number, total: number): RingSlice[] {
  if (total <= 0) return [];
  const a = (answered / total) * 100;
  const m = ((answered + missed) / total) * 100;
  return [
    { key: 'answered', value: answered, colour: ANSWERED, share: a, from: 0, to: a },
    { key: 'missed', value: missed, colour: MISSED, share: m - a, from: a, to: m },
    { key: 'others', value: total - answered - missed, colour: OTHERS, share: 100 - m, from: m, to: 100 },
  ].filter((slice) => slice.share > 0);
}

export function CallStats({ calls }: { calls: Call[] }) {
  const stats = statsOf(calls);
  return (
    <section className="sto-panel sto-telephony-stats" aria-label="Статистика звонков">
      <h2>Статистика звонков</h2>
      {stats.total === 0 ? (
        <p className="sto-muted">Пока нет данных АТС для диаграммы.</p>
      ) : (
        <>
          <RingChart
            slices={statSlices(stats.answered, stats.missed, stats.total)}
            label={`Принято ${stats.answered}, пропущено ${stats.missed}, другие ${stats.others}`}
          >
            <strong>{stats.total}</strong>
            <span>звонков</span>
          </RingChart>
          <ul className="sto-telephony-legend">
            <li>
              <i style={{ background: ANSWERED }} /> Принято <b>{stats.answered}</b>
            </li>
            <li>
              <i style={{ background: MISSED }} /> Пропущено <b>{stats.missed}</b>
            </li>
            <li>
              <i style={{ background: OTHERS }} /> Другие <b>{stats.others}</b>
            </li>
          </ul>
        </>
      )}
    </section>
  );
}
