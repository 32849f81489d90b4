// Finance: the period's key figures, charts and money journal, its CSV, and recording an expense.
import { useState, type FormEvent } from 'react';
import { CrmMessages } from '../../shared/CrmMessages';
import { CrmLink } from '../../shared/CrmLink';
import { csvText, downloadText } from '../../shared/csv';
import { CalendarIcon, ChartBarIcon, ClockIcon, CoinsIcon, DocumentIcon, DownloadIcon, InfoIcon, PlusIcon, PrinterIcon, UsersIcon, WarningIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { newOperationToken } from '../../shared/operationToken';
import { errorCode, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { emptyExpense, ExpenseForm, type ExpenseDraft } from './ExpenseForm';
import { BranchChart, MoneyRing, RevenueByDay, SourceBars } from './FinanceCharts';
import { FinanceJournal } from './FinanceJournal';
import {
  EXPENSE_LABELS,
  SERVICE_LABELS,
  SOURCE_LABELS,
  defaultFilters,
  financeCsvRows,
  financeFileName,
  financePath,
} from './financeMath';
import type { FinanceAnswer, FinanceFilters } from './financeTypes';
import './money.css';

const COUNT = new Intl.NumberFormat('ru-RU');

// The server's refusal codes of the two statuses the screen names.
const FORBIDDEN = new Set(['ROLE_FORBIDDEN', 'NO_STATION_ACCESS', 'CRM_NOT_APPROVED', 'CRM_SUSPENDED']);
const BAD_FILTER = new Set([
  'INVALID_DATE',
  'INVALID_PERIOD',
  'PERIOD_TOO_LONG',
  'UNKNOWN_BRANCH',
  'UNKNOWN_MASTER',
  'UNKNOWN_CATEGORY',
  'UNKNOWN_SOURCE',
  'VALIDATION_ERROR',
]);

function loadRefusal(body: unknown): string {
  const code = errorCode(body);
  if (FORBIDDEN.has(code)) return 'Панель доступна только СТО';
  if (BAD_FILTER.has(code)) return 'Проверьте период и фильтры';
  return 'Не удалось сформировать отчёт';
}

function Kpi({ title, value, note, tint, icon }: { title: string; value: string; note: string; tint: string; icon: JSX.Element }) {
  return (
    <div className="sto-fin-kpi">
      <span className={`sto-fin-kpi-icon ${tint}`}>{icon}</span>
      <span className="sto-fin-kpi-title">{title}</span>
      <b title={value}>{value}</b>
      <small>{note}</small>
    </div>
  );
}

function Card({ title, aside, children, className = '' }: { title: string; aside?: JSX.Element; children: JSX.Element | JSX.Element[]; className?: string }) {
  return (
    <section className={`sto-fin-card ${className}`.trim()}>
      <header className="sto-fin-card-head">
        <h2>{title}</h2>
        {aside}
      </header>
      {children}
    </section>
  );
}

export default function FinancePage() {
  const [draft, setDraft] = useState<FinanceFilters>(() => defaultFilters());
  const [applied, setApplied] = useState<FinanceFilters>(draft);
  const [formError, setFormError] = useState('');
  const query = useCrmQuery<FinanceAnswer>(financePath(applied), { refusal: loadRefusal });
  const action = useCrmAction();
  const [expenseToken, setExpenseToken] = useState<string | null>(null);
  const [expense, setExpense] = useState<ExpenseDraft>(emptyExpense);
  const answer = query.data;

  function apply(event: FormEvent) {
    event.preventDefault();
    if (draft.to < draft.from) {
      setFormError('Дата окончания должна быть не раньше начала периода');
      return;
    }
    setFormError('');
    setApplied({ ...draft });
    if (financePath(draft) === financePath(applied)) query.reload();
  }

  function exportCsv() {
    if (!answer) return;
    downloadText(financeFileName(answer), csvText(financeCsvRows(answer), 'guard', true));
  }

  const openExpense = () => {
    action.setError('');
    setExpenseToken(newOperationToken());
  };
  const recorded = (repeated: boolean) => {
    setExpenseToken(null);
    setExpense((e) => ({ ...e, amount: '', note: '' }));
    action.setNotice(repeated ? 'Этот расход уже записан' : 'Расход записан');
    query.reload();
  };

  const kpis = answer?.kpis;
  const branchName = answer?.branches.find((b) => b.id === applied.branchId)?.name ?? '';
  const set = (key: keyof FinanceFilters) => (value: string) => setDraft((d) => ({ ...d, [key]: value }));

  return (
    <main className="sto-page sto-finance-page">
      <header className="sto-fin-header">
        <div>
          <h1>Финансы и отчёты</h1>
          <p>Доходы, расходы и ключевые показатели СТО</p>
        </div>
        <div className="sto-fin-actions">
          <button type="button" className="sto-btn" disabled={!answer || query.loading} onClick={exportCsv}>
            <DownloadIcon size={16} /> Экспорт CSV
          </button>
          <button type="button" className="sto-btn" onClick={() => window.print()}>
            <PrinterIcon size={16} /> Печать
          </button>
          <button type="button" className="sto-btn sto-btn-primary" onClick={openExpense}>
            <PlusIcon size={16} /> Расход
          </button>
        </div>
      </header>

      <form className="sto-fin-filters" onSubmit={apply}>
        <CalendarIcon size={18} />
        <label>
          Дата начала
          <input type="date" required value={draft.from} onChange={(e) => set('from')(e.target.value)} />
        </label>
        <span>—</span>
        <label>
          Дата окончания
          <input type="date" required value={draft.to} onChange={(e) => set('to')(e.target.value)} />
        </label>
        <label>
          Филиал
          <select value={draft.branchId} onChange={(e) => set('branchId')(e.target.value)}>
            <option value="">Все филиалы</option>
            {answer?.branches.map((b) => (
              <option key={b.id} value={b.id}>
                {b.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          Мастер
          <select value={draft.masterId} onChange={(e) => set('masterId')(e.target.value)}>
            <option value="">Все мастера</option>
            {answer?.masters.map((m) => (
              <option key={m.id} value={m.id}>
                {m.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          Категория услуг
          <select value={draft.category} onChange={(e) => set('category')(e.target.value)}>
            <option value="ALL">Все услуги</option>
            {Object.entries(SERVICE_LABELS).map(([code, label]) => (
              <option key={code} value={code}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Источник
          <select value={draft.source} onChange={(e) => set('source')(e.target.value)}>
            <option value="ALL">Все источники</option>
            {Object.entries(SOURCE_LABELS).map(([code, label]) => (
              <option key={code} value={code}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <button type="submit" className="sto-btn sto-btn-primary" disabled={query.loading}>
          Применить
        </button>
      </form>

      <CrmMessages error={formError || action.error || query.error} notice={action.notice} />
      {query.loading && !answer ? <p className="sto-fin-muted">Загружаем финансовый отчёт…</p> : null}

      {answer && kpis ? (
        <>
          <section className="sto-fin-kpis">
            <Kpi
              title="Выручка за период"
              value={formatRub(kpis.billedRub)}
              note={`${COUNT.format(kpis.closedOrders)} закрытых нарядов`}
              tint="mint"
              icon={<CoinsIcon size={20} />}
            />
            <Kpi title="Средний заказ-наряд" value={formatRub(kpis.averageOrderRub)} note="По закрытым нарядам" tint="blue" icon={<DocumentIcon size={20} />} />
            <Kpi
              title="Расчётная прибыль"
              value={kpis.estimatedProfitRub === null ? 'Нет полных данных' : formatRub(kpis.estimatedProfitRub)}
              note={kpis.profitIncomplete ? 'Требуется уточнение затрат' : 'С учётом известных расходов'}
              tint="violet"
              icon={<ChartBarIcon size={20} />}
            />
            <Kpi title="Дебиторская задолженность" value={formatRub(kpis.dueRub)} note="По закрытым нарядам периода" tint="orange" icon={<ClockIcon size={20} />} />
            <Kpi
              title="Постоянные клиенты"
              value={kpis.returningPercent === null ? 'Нет данных' : `${kpis.returningPercent}%`}
              note={`${kpis.returningCustomers} из ${kpis.identifiedCustomers} клиентов`}
              tint="purple"
              icon={<UsersIcon size={20} />}
            />
          </section>
          {kpis.profitIncomplete ? (
            <p className="sto-fin-warning">
              <WarningIcon size={18} /> Точная прибыль пока недоступна: отсутствующая себестоимость ({kpis.unknownPartQty} ед.),
              зарплатные ведомости или неполный период. Выручка, поступления и расходы отображаются раздельно.
            </p>
          ) : null}
          {answer.notes.capped ? (
            <p className="sto-fin-danger">Объём операций достиг лимита отчёта. Выберите более короткий период для полных данных.</p>
          ) : null}
          <div className="sto-fin-row3">
            <Card title="Динамика выручки" aside={<span className="sto-fin-muted">По дням</span>}>
              <RevenueByDay daily={answer.daily} />
            </Card>
            <Card title="Выручка по категориям услуг" aside={<CrmLink href="/reports" className="sto-fin-link">Все услуги →</CrmLink>}>
              <MoneyRing rows={answer.byService} labels={SERVICE_LABELS} />
            </Card>
            <Card title="Источники обращений" aside={<CrmLink href="/leads" className="sto-fin-link">Все заявки →</CrmLink>}>
              <SourceBars rows={answer.leadsBySource} />
              <p className="sto-fin-muted">Доли от заявок всего СТО, не рекламная конверсия.</p>
            </Card>
          </div>
          <div className="sto-fin-row2">
            <Card title="Сравнение филиалов" aside={<CrmLink href="/branches" className="sto-fin-link">Все филиалы →</CrmLink>}>
              <BranchChart rows={answer.byBranch} />
            </Card>
            <Card title="Структура учтённых расходов" aside={<span className="sto-fin-muted">За период</span>}>
              <MoneyRing rows={answer.expenses.map((e) => ({ code: e.category, amountRub: e.amountRub }))} labels={EXPENSE_LABELS} />
            </Card>
          </div>
          <FinanceJournal answer={answer} />
          <footer className="sto-fin-footer">
            <InfoIcon size={16} /> <span>{answer.notes.revenue} {answer.notes.external}</span>
            <CrmLink href="/reports" className="sto-fin-link">
              Детальные отчёты →
            </CrmLink>
          </footer>
        </>
      ) : null}

      {expenseToken ? (
        <ExpenseForm
          token={expenseToken}
          draft={expense}
          onDraft={setExpense}
          branchId={applied.branchId}
          branchName={branchName}
          action={action}
          onClose={() => setExpenseToken(null)}
          onRecorded={recorded}
        />
      ) : null}
    </main>
  );
}
