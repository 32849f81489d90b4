import { formatMoscowDateTimeSeconds } from '../../shared/moscowTime';
import { formatPhone } from '../../shared/phone';
import { directionLabel, durationText, outcomeLabel, type Call, type JournalFilters } from './callJournal';
import { useRowWindow } from './rowWindow';

interface Props {
  calls: Call[];
  filters: JournalFilters;
  onFilters: (next: JournalFilters) => void;
  selectedId: string | null;
  onSelect: (id: string) => void;
  connected: boolean | undefined;
  loading: boolean;
}

export function CallJournal({ calls, filters, onFilters, selectedId, onSelect, connected, loading }: Props) {
  const set = (patch: Partial<JournalFilters>) => onFilters({ ...filters, ...patch });
  const rows = useRowWindow(calls);
  return (
    <section className="sto-panel sto-telephony-journal" aria-labelledby="sto-telephony-journal-title">
      <h2 id="sto-telephony-journal-title">Журнал звонков</h2>
      <div className="sto-telephony-filters">
        <input
          type="search"
          aria-label="Телефон или клиент"
          placeholder="Телефон или клиент"
          value={filters.text}
          onChange={(e) => set({ text: e.target.value })}
        />
        <select aria-label="Результат" value={filters.outcome} onChange={(e) => set({ outcome: e.target.value as JournalFilters['outcome'] })}>
          <option value="">Все результаты</option>
          <option value="ANSWERED">Принятые</option>
          <option value="MISSED">Пропущенные</option>
          <option value="NO_ANSWER">Без ответа</option>
          <option value="BUSY">Занято</option>
        </select>
        <select aria-label="Направление" value={filters.direction} onChange={(e) => set({ direction: e.target.value as JournalFilters['direction'] })}>
          <option value="">Все направления</option>
          <option value="INBOUND">Входящие</option>
          <option value="OUTBOUND">Исходящие</option>
        </select>
        <label>
          С <input type="date" value={filters.from} onChange={(e) => set({ from: e.target.value })} />
        </label>
        <label>
          По <input type="date" value={filters.to} onChange={(e) => set({ to: e.target.value })} />
        </label>
      </div>
      {connected === false ? (
        <p className="sto-muted">АТС не подключена. Данные появятся только после подключения настоящего провайдера.</p>
      ) : null}
      {loading ? <p className="sto-muted">Загрузка журнала…</p> : null}
      <div className="sto-table-wrap">
        <table className="sto-data-table sto-telephony-table">
          <thead>
            <tr>
              <th>Дата</th>
              <th>Телефон</th>
              <th>Клиент</th>
              <th>Направление</th>
              <th>Статус</th>
              <th>Длительность</th>
            </tr>
          </thead>
          <tbody>
            {calls.length === 0 ? (
              <tr>
                <td colSpan={6}>Нет реальных звонков по выбранным фильтрам</td>
              </tr>
            ) : (
              rows.visible.map((call) => (
                <tr
                  key={call.id}
                  className={call.id === selectedId ? 'selected' : undefined}
                  aria-selected={call.id === selectedId}
                  onClick={() => onSelect(call.id)}
                >
                  <td>{formatMoscowDateTimeSeconds(call.occurredAt)}</td>
                  <td>{call.lead.phone ? formatPhone(call.lead.phone) : '—'}</td>
                  <td>{call.lead.name}</td>
                  <td>{directionLabel(call.direction)}</td>
                  <td>{outcomeLabel(call.outcome)}</td>
                  <td>{durationText(call.durationSeconds)}</td>
                </tr>
              ))
            )}
            {rows.more ? (
              <tr ref={rows.marker} className="sto-telephony-more" aria-hidden="true">
                <td colSpan={6} />
              </tr>
            ) : null}
          </tbody>
        </table>
      </div>
    </section>
  );
}
