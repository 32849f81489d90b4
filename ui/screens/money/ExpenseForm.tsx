// The form that records one confirmed expense, with the token it was opened with.
import type { FormEvent } from 'react';
import { CrmDialog } from '../../shared/CrmDialog';
import { SaveIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { moscowToday } from '../../shared/moscowTime';
import { errorCode, jsonBody, type CrmAction } from '../../shared/useCrm';
import { ENTERABLE_EXPENSES, EXPENSE_LABELS } from './financeMath';

export const AMOUNT_TEXT = 'Укажите сумму в целых рублях';

/** A whole rouble amount from 1 that a number keeps exactly; null otherwise. */
export function expenseAmount(text: string): number | null {
  const n = Number(text);
  return text.trim() !== '' && Number.isSafeInteger(n) && n > 0 ? n : null;
}

export interface ExpenseDraft {
  category: string;
  amount: string;
  date: string;
  note: string;
}

export function emptyExpense(): ExpenseDraft {
  return { category: 'RENT', amount: '', date: moscowToday(), note: '' };
}

export function ExpenseForm({
  token,
  draft,
  onDraft,
  branchId,
  branchName,
  action,
  onClose,
  onRecorded,
}: {
  token: string;
  draft: ExpenseDraft;
  onDraft: (draft: ExpenseDraft) => void;
  branchId: string;
  branchName: string;
  action: CrmAction;
  onClose: () => void;
  onRecorded: (repeated: boolean) => void;
}) {
  const set = (key: keyof ExpenseDraft) => (value: string) => onDraft({ ...draft, [key]: value });

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (action.busy) return;
    const amount = expenseAmount(draft.amount);
    if (amount === null) {
      action.setError(AMOUNT_TEXT);
      return;
    }
    if (!window.confirm(`Подтвердить фактический расход ${formatRub(amount)}?`)) return;
    const body: Record<string, unknown> = { token, category: draft.category, amountRub: amount, date: draft.date };
    if (draft.note.trim()) body.note = draft.note;
    if (branchId) body.branchId = branchId;
    const answer = await action.run<{ repeated?: boolean }>('/partner/native-crm/finance/expenses', jsonBody(body), undefined, {
      refusal: (reply) => errorCode(reply) || 'Не удалось записать расход',
      fallback: 'Ошибка записи',
    });
    if (answer) onRecorded(Boolean(answer.repeated));
  }

  return (
    <CrmDialog
      title="Добавить подтверждённый расход"
      label="Записать расход"
      onClose={onClose}
      onSubmit={submit}
      actions={
        <>
          <button type="button" className="sto-btn" onClick={onClose}>
            Отмена
          </button>
          <button type="submit" className="sto-btn sto-btn-primary" disabled={action.busy}>
            <SaveIcon size={16} /> Записать расход
          </button>
        </>
      }
    >
      <div className="sto-fields-grid sto-fin-expense">
        <label className="sto-field">
          Категория
          <select value={draft.category} onChange={(e) => set('category')(e.target.value)}>
            {ENTERABLE_EXPENSES.map((code) => (
              <option key={code} value={code}>
                {EXPENSE_LABELS[code]}
              </option>
            ))}
          </select>
        </label>
        <label className="sto-field">
          Сумма, ₽
          <input type="number" required min={1} step={1} value={draft.amount} onChange={(e) => set('amount')(e.target.value)} />
        </label>
        <label className="sto-field">
          Дата
          <input type="date" required value={draft.date} onChange={(e) => set('date')(e.target.value)} />
        </label>
        <label className="sto-field">
          Примечание
          <textarea maxLength={500} value={draft.note} onChange={(e) => set('note')(e.target.value)} />
        </label>
      </div>
      <p className="sto-muted">
        Расход будет добавлен в финансовый журнал только после подтверждения. Филиал: {branchName || 'не назначен'}.
      </p>
    </CrmDialog>
  );
}
