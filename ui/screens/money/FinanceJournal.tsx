// The journal of money movements: three sets, the first 100 rows of the chosen one.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { ArrowDownRightIcon, ArrowUpRightIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { branchName, journalRows, journalTime, kindLabel, type JournalSet } from './financeMath';
import type { FinanceAnswer } from './financeTypes';

const SHOWN = 100;

export function FinanceJournal({ answer }: { answer: FinanceAnswer }) {
  const [set, setSet] = useState<JournalSet>('ALL');
  const all = answer.transactions;
  const incoming = all.filter((t) => t.kind === 'PAYMENT').length;
  const sets: { key: JournalSet; label: string; count: number }[] = [
    { key: 'ALL', label: 'Все', count: all.length },
    { key: 'IN', label: 'Поступления', count: incoming },
    { key: 'OUT', label: 'Расходы и возвраты', count: all.length - incoming },
  ];
  const rows = journalRows(all, set).slice(0, SHOWN);
  return (
    <section className="sto-fin-card sto-fin-journal">
      <header className="sto-fin-card-head">
        <h2>Движение денежных средств</h2>
        <div className="sto-fin-journal-sets">
          {sets.map((s) => (
            <button key={s.key} type="button" className={set === s.key ? 'active' : ''} onClick={() => setSet(s.key)}>
              {s.label} {s.count}
            </button>
          ))}
        </div>
        <CrmLink href="/reports" className="sto-fin-link">
          Подробные отчёты →
        </CrmLink>
      </header>
      <div className="sto-fin-table-wrap">
        <table className="sto-fin-table">
          <thead>
            <tr>
              <th>Дата</th>
              <th>Тип</th>
              <th>Описание</th>
              <th>Клиент / категория</th>
              <th>Заказ-наряд</th>
              <th>Филиал</th>
              <th>Сумма, ₽</th>
              <th>Статус</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={8} className="sto-fin-empty">
                  За выбранный период денежных записей нет.
                </td>
              </tr>
            ) : (
              rows.map((t) => {
                const out = t.amountRub < 0;
                return (
                  <tr key={t.id}>
                    <td>{journalTime(t.at)}</td>
                    <td>
                      <span className={`sto-fin-kind ${out ? 'expense' : 'income'}`}>
                        {out ? <ArrowDownRightIcon size={14} /> : <ArrowUpRightIcon size={14} />} {kindLabel(t.kind)}
                      </span>
                    </td>
                    <td>{t.description}</td>
                    <td>{t.counterparty}</td>
                    <td>{t.orderNumber || '—'}</td>
                    <td>{branchName(answer, t.branchId)}</td>
                    <td className={out ? 'negative' : 'positive'}>
                      {out ? '' : '+'}
                      {formatRub(t.amountRub)}
                    </td>
                    <td>{t.kind === 'PAYMENT' ? 'Внутренний учёт' : 'Записано'}</td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
      <p className="sto-fin-muted">
        Таблица показывает до 100 последних операций. CSV включает до 250 операций; это не банковская выписка.
      </p>
    </section>
  );
}
