// Work commission: the global rate, each station's own rate and statement, and received payments.
import { formatRub, formatRubAmount } from '../../shared/money';
import { CrmRequestError } from '../../shared/useCrm';
import { AMOUNT_INVALID, paymentBody, parsePaymentAmount, parseRate, parseStationRate, RATE_INVALID } from './adminForms';
import { AdminSection } from './adminPieces';
import type { AdminStation } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';

const COMMISSION_SAVED = 'Комиссия сохранена';
const COMMISSION_FAILED = 'Не удалось сохранить комиссию';
export const PAYMENT_DUPLICATE = 'Этот платёж уже зарегистрирован';

const paymentFailure = (failure: unknown) =>
  failure instanceof CrmRequestError && failure.status === 409 ? PAYMENT_DUPLICATE : 'Не удалось зарегистрировать платёж';

export function CommissionSection({ panel }: { panel: AdminPanel }) {
  const { billing, setBilling, stations, busy } = panel;

  const saveGlobal = () => {
    const rate = parseRate(billing.globalRate);
    if (rate === null) return panel.say(RATE_INVALID);
    void panel.change({ path: '/admin/billing/commission', method: 'PUT', body: { rate }, success: COMMISSION_SAVED, failure: COMMISSION_FAILED });
  };

  const saveStation = (station: AdminStation) => {
    const parsed = parseStationRate(billing.rates[station.id] ?? '');
    if (parsed === null) return panel.say(RATE_INVALID);
    void panel.change({
      path: '/admin/billing/commission',
      method: 'PUT',
      body: { serviceId: station.id, rate: parsed.rate },
      success: COMMISSION_SAVED,
      failure: COMMISSION_FAILED,
    });
  };

  const registerPayment = (station: AdminStation) => {
    const answer = window.prompt('Сумма фактически полученного платежа в рублях (целое число):');
    if (answer === null) return;
    const amountRub = parsePaymentAmount(answer);
    if (amountRub === null) return panel.say(AMOUNT_INVALID);
    const externalRef = window.prompt('Уникальный номер платежа из банковской выписки:');
    if (externalRef === null || externalRef.trim().length < 3) return;
    const note = window.prompt('Комментарий (необязательно):') ?? '';
    if (!window.confirm(`Подтвердить получение ${formatRub(amountRub)}? Убедитесь, что деньги поступили на счёт.`)) return;
    void panel.change({
      path: '/admin/billing/payments',
      method: 'POST',
      body: paymentBody({ serviceId: station.id, amountRub, externalRef, note }),
      success: 'Платёж зарегистрирован',
      failure: paymentFailure,
    });
  };

  return (
    <AdminSection
      id="billing-commission"
      title="Комиссия за работы"
      note="Общая ставка применяется ко всем СТО без индивидуальной настройки. Пустое поле означает наследование; 0% означает отсутствие комиссии. Процент не распространяется на запчасти."
    >
      <div className="admin-row">
        <label className="admin-field">
          Общая ставка, %
          <input
            type="number"
            min={0}
            max={100}
            step={0.01}
            value={billing.globalRate}
            onChange={(event) => setBilling((previous) => ({ ...previous, globalRate: event.target.value }))}
          />
        </label>
        <button type="button" className="primary" disabled={busy} onClick={saveGlobal}>
          Сохранить общую ставку
        </button>
      </div>
      <div className="admin-list">
        {stations.map((station) => {
          const statement = billing.statements[station.id] ?? {};
          return (
            <div key={station.id} className="admin-card admin-commission" data-station={station.id}>
              <b>
                {station.name} · {station.city ?? ''}
              </b>
              <div className="admin-row">
                <label className="admin-field">
                  Индивидуально, %{' '}
                  <input
                    type="number"
                    min={0}
                    max={100}
                    step={0.01}
                    placeholder={`Общая ${billing.globalRate}%`}
                    value={billing.rates[station.id] ?? ''}
                    onChange={(event) =>
                      setBilling((previous) => ({ ...previous, rates: { ...previous.rates, [station.id]: event.target.value } }))
                    }
                  />
                </label>
                <button type="button" disabled={busy} onClick={() => saveStation(station)}>
                  Сохранить
                </button>
              </div>
              <p className="admin-statement">
                Начислено: {formatRubAmount(statement.accruedRub ?? 0)} ₽ · Получено: {formatRubAmount(statement.paidRub ?? 0)} ₽ · Долг:{' '}
                <b>{formatRubAmount(statement.dueRub ?? 0)}</b> ₽
              </p>
              <button type="button" disabled={busy} onClick={() => registerPayment(station)}>
                Подтвердить оплату
              </button>
            </div>
          );
        })}
      </div>
    </AdminSection>
  );
}
