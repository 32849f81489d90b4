// The journal of the chosen kind: windowed records with their payload, status buttons and the draft file.
import { downloadText } from '../../../shared/csv';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { WindowedTbody } from '../../../shared/WindowedTbody';
import { draftFileName, draftJson, entryText, loyaltyChips, statusButtons, type RegisterRecord } from './registerKinds';

interface Props {
  kind: string;
  records: readonly RegisterRecord[];
  customerNames: ReadonlyMap<string, string>;
  busy: boolean;
  onStatus: (record: RegisterRecord, status: string) => void;
}

export function RegisterJournal({ kind, records, customerNames, busy, onStatus }: Props) {
  const chips = kind === 'LOYALTY' ? loyaltyChips(records, customerNames) : [];
  return (
    <div className="sto-adv-journal">
      <h3>{`Журнал · ${records.length}`}</h3>
      {kind === 'LOYALTY' ? (
        <>
          <p className="sto-muted">
            Начисления и списания проводятся только вручную; на стоимость заказ-наряда они не влияют. Баланс выбранного клиента получаем по всей его истории на сервере.
          </p>
          {chips.length ? (
            <div className="sto-chips">
              {chips.map((chip) => (
                <span key={chip.customerId} className="sto-pill">{chip.label}</span>
              ))}
            </div>
          ) : null}
        </>
      ) : null}
      {records.length === 0 ? (
        <p className="sto-muted">Записей пока нет.</p>
      ) : (
        <table className="sto-adv-records">
          <WindowedTbody
            items={records}
            columns={1}
            empty={null}
            renderRow={(record) => (
              <tr key={record.id}>
                <td>
                  <strong>{record.title}</strong>
                  <div className="sto-muted">{`${formatMoscowDateTime(record.createdAt)} · ${record.status}`}</div>
                  <div className="sto-adv-payload">
                    {Object.entries(record.payload)
                      .filter(([key]) => key !== 'token' && key !== 'kind')
                      .map(([key, value]) => (
                        <span key={key}>{`${key}: ${entryText(value)}`}</span>
                      ))}
                  </div>
                  <div className="sto-adv-row">
                    {statusButtons(record.kind, record.status).map((button) => (
                      <button key={button.status} type="button" className="sto-btn sto-btn-small" disabled={busy || record.status === button.status}
                        onClick={() => onStatus(record, button.status)}>
                        {button.label}
                      </button>
                    ))}
                    {record.kind === 'DOCUMENT' ? (
                      <button type="button" className="sto-btn sto-btn-small"
                        onClick={() => downloadText(draftFileName(record), draftJson(record), 'application/json;charset=utf-8')}>
                        Скачать черновик JSON
                      </button>
                    ) : null}
                  </div>
                </td>
              </tr>
            )}
          />
        </table>
      )}
    </div>
  );
}
