// "Зарплаты мастеров": piece-rate pay of the masters for one Moscow month — tariffs, adjustments, the
// fixed statement and the payouts recorded against it by hand.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { formatRub } from '../../shared/money';
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { newOperationToken } from '../../shared/operationToken';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import {
  bpsToPercent,
  memberGates,
  moscowMonth,
  paidOut,
  PAYOUT_METHODS,
  percentToBps,
  stillDue,
  type PayrollAnswer,
  type PayrollRule,
  type PayrollStaff,
  type PayrollStatement,
} from './payrollMath';
import './money.css';

interface MemberForm {
  percent: string;
  fixed: string;
  adjustment: string;
  reason: string;
  payout: string;
  method: string;
}

function startForm(rule: PayrollRule | undefined): MemberForm {
  return {
    percent: rule ? bpsToPercent(rule.percentBps) : '0',
    fixed: String(rule?.perOrderRub ?? 0),
    adjustment: '',
    reason: '',
    payout: '',
    method: 'BANK',
  };
}

type Write = (path: string, body: unknown, confirmText?: string) => void;

function MemberCard({
  member,
  data,
  period,
  form,
  busy,
  onEdit,
  write,
}: {
  member: PayrollStaff;
  data: PayrollAnswer;
  period: string;
  form: MemberForm;
  busy: boolean;
  onEdit: (change: Partial<MemberForm>) => void;
  write: Write;
}) {
  const rule = data.rules.find((r) => r.staffId === member.id);
  const statement: PayrollStatement | undefined = data.statements.find((s) => s.staffId === member.id);
  const adjustments = data.adjustments.filter((a) => a.staffId === member.id);
  const gates = memberGates(member, rule, statement, busy);
  const base = '/partner/native-crm/payroll';
  const due = statement ? stillDue(statement) : 0;
  return (
    <article className="sto-panel sto-payroll-card">
      <h2>
        {member.master?.name ?? 'Мастер без назначения'}{' '}
        <small className="sto-muted">
          {member.phone} · {member.active ? 'Активен' : 'Неактивен'}
        </small>
      </h2>
      <div className="sto-fields-grid">
        <label className="sto-field">
          Процент от работ, %
          <input type="number" min={0} max={100} step={0.01} value={form.percent} onChange={(e) => onEdit({ percent: e.target.value })} />
        </label>
        <label className="sto-field">
          Фикс. за наряд, ₽
          <input type="number" min={0} max={100000} step={1} value={form.fixed} onChange={(e) => onEdit({ fixed: e.target.value })} />
        </label>
        <button
          type="button"
          className="sto-btn"
          disabled={!gates.saveRule}
          onClick={() =>
            write(`${base}/rules/${encodeURIComponent(member.id)}`, {
              percentBps: percentToBps(form.percent),
              perOrderRub: Number(form.fixed),
            })
          }
        >
          Сохранить тариф
        </button>
      </div>
      <div className="sto-fields-grid">
        <label className="sto-field">
          Корректировка, ₽ (±)
          <input type="number" step={1} value={form.adjustment} onChange={(e) => onEdit({ adjustment: e.target.value })} />
        </label>
        <label className="sto-field">
          Причина
          <input value={form.reason} placeholder="Премия, удержание, аванс" onChange={(e) => onEdit({ reason: e.target.value })} />
        </label>
        <button
          type="button"
          className="sto-btn"
          disabled={!gates.addAdjustment}
          onClick={() =>
            write(`${base}/adjustments`, {
              staffId: member.id,
              period,
              amountRub: Number(form.adjustment),
              reason: form.reason,
              token: newOperationToken(),
            })
          }
        >
          Добавить корректировку
        </button>
      </div>
      {adjustments.map((a) => (
        <p key={a.id} className="sto-muted">
          {a.amountRub > 0 ? '+' : ''}
          {formatRub(a.amountRub)} · {a.reason}
        </p>
      ))}
      {!statement ? (
        <button
          type="button"
          className="sto-btn sto-btn-primary"
          disabled={!gates.fixStatement}
          onClick={() =>
            write(`${base}/statements`, { staffId: member.id, period }, `Зафиксировать ведомость за ${period}? Позднее изменить её расчёт нельзя.`)
          }
        >
          Зафиксировать ведомость
        </button>
      ) : (
        <div className="sto-payroll-statement">
          <p>
            Начислено: <strong>{formatRub(statement.accruedRub)}</strong> · Работа: {formatRub(statement.workRub)} · Нарядов:{' '}
            {statement.orderCount} · Корректировки: {formatRub(statement.adjustmentRub)}
          </p>
          <p>
            Выдано: {formatRub(paidOut(statement))} · К выплате: <strong>{formatRub(due)}</strong>
          </p>
          <div className="sto-fields-grid">
            <label className="sto-field">
              Сумма выплаты, ₽
              <input
                type="number"
                min={1}
                max={Math.max(due, 1)}
                step={1}
                value={form.payout}
                onChange={(e) => onEdit({ payout: e.target.value })}
              />
            </label>
            <label className="sto-field">
              Способ
              <select value={form.method} onChange={(e) => onEdit({ method: e.target.value })}>
                {PAYOUT_METHODS.map(([code, label]) => (
                  <option key={code} value={code}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <button
              type="button"
              className="sto-btn sto-btn-primary"
              disabled={busy || due <= 0}
              onClick={() =>
                write(
                  `${base}/statements/${encodeURIComponent(statement.id)}/payouts`,
                  { token: newOperationToken(), amountRub: Number(form.payout), method: form.method },
                  'Подтвердите, что деньги действительно переданы сотруднику.',
                )
              }
            >
              Записать выплату
            </button>
          </div>
          {statement.payouts.map((p) => (
            <p key={p.id} className="sto-muted sto-small">
              {formatRub(p.amountRub)} · {p.method} · {formatMoscowDateTime(p.createdAt)}
            </p>
          ))}
        </div>
      )}
    </article>
  );
}

export default function PayrollPage() {
  const [period, setPeriod] = useState(() => moscowMonth());
  const query = useCrmQuery<PayrollAnswer>(`/partner/native-crm/payroll?period=${encodeURIComponent(period)}`);
  const action = useCrmAction({ fallback: 'Ошибка сохранения', failed: 'Ошибка' });
  const [forms, setForms] = useState<Record<string, MemberForm>>({});
  const data = query.data;

  const formOf = (member: PayrollStaff) => forms[member.id] ?? startForm(data?.rules.find((r) => r.staffId === member.id));
  const edit = (member: PayrollStaff, change: Partial<MemberForm>) =>
    setForms((all) => ({ ...all, [member.id]: { ...formOf(member), ...change } }));

  const write: Write = (path, body, confirmText) => {
    if (action.busy) return;
    if (confirmText && !window.confirm(confirmText)) return;
    const method = path.includes('/rules/') ? 'PUT' : 'POST';
    void action.run(path, jsonBody(body, method), 'Операция успешно записана.').then((answer) => {
      if (answer !== undefined) query.reload();
    });
  };

  return (
    <main className="sto-page sto-payroll-page">
      <CrmLink href="/staff">← Сотрудники</CrmLink>
      <h1>Зарплаты мастеров</h1>
      <p className="sto-muted">
        Расчёт сдельной оплаты по закрытым заказ-нарядам с датой визита в выбранном месяце. Процент и ставка фиксируются при
        формировании ведомости. Выплата — отдельная запись вручную, а не перевод денег.
      </p>
      <label className="sto-field sto-payroll-period">
        Расчётный месяц{' '}
        <input type="month" value={period} onChange={(e) => e.target.value && setPeriod(e.target.value)} />
      </label>
      <CrmMessages
        error={action.error || (query.error ? 'Не удалось получить сведения по зарплатам' : '')}
        notice={action.notice}
      />
      {data && data.staff.length === 0 ? (
        <p>Пока нет приглашённых мастеров. Добавьте мастера и активируйте его аккаунт в разделе сотрудников.</p>
      ) : null}
      {data?.staff.map((member) => (
        <MemberCard
          key={member.id}
          member={member}
          data={data}
          period={period}
          form={formOf(member)}
          busy={action.busy}
          onEdit={(change) => edit(member, change)}
          write={write}
        />
      ))}
    </main>
  );
}
