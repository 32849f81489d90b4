// The dialogs "Новый регламент ТО" and "Новая рекомендация". They stay mounted while closed, so what was
// typed survives "Отмена" and the x button; only a successful save empties them.
import { useState, type ReactNode } from 'react';
import { CrmDialog } from '../../shared/CrmDialog';
import { SaveIcon } from '../../shared/icons';
import { numberOrNull, textOrNull } from './servicePlan';

interface DialogProps {
  open: boolean;
  busy: boolean;
  onClose: () => void;
  /** Shows a validation message in the card's error line. */
  onInvalid: (text: string) => void;
  /** Sends the body; tells whether it was saved. */
  onSave: (body: Record<string, unknown>) => Promise<boolean>;
}

function PlanDialog({ title, busy, onClose, onSave, children }: { title: string; busy: boolean; onClose: () => void; onSave: () => void; children: ReactNode }) {
  return (
    <CrmDialog
      title={title}
      onClose={onClose}
      actions={
        <>
          <button type="button" className="sto-btn" onClick={onClose}>
            Отмена
          </button>
          <button type="button" className="sto-btn sto-btn-primary" disabled={busy} onClick={onSave}>
            <SaveIcon size={16} /> Сохранить
          </button>
        </>
      }
    >
      <div className="sto-fields-grid">{children}</div>
    </CrmDialog>
  );
}

const EMPTY_SERVICE = { title: '', intervalKm: '', intervalDays: '', lastServiceKm: '', lastServiceAt: '', dueKm: '', dueAt: '' };

export function MaintenanceDialog({ open, busy, onClose, onInvalid, onSave }: DialogProps) {
  const [form, setForm] = useState(EMPTY_SERVICE);
  if (!open) return null;
  const field = (key: keyof typeof EMPTY_SERVICE, label: string, type = 'number') => (
    <label>
      {label}
      <input type={type} value={form[key]} onChange={(event) => setForm({ ...form, [key]: event.target.value })} />
    </label>
  );
  const save = async () => {
    if (form.title.trim() === '') {
      onInvalid('Укажите вид обслуживания');
      return;
    }
    const saved = await onSave({
      title: form.title,
      intervalKm: numberOrNull(form.intervalKm),
      intervalDays: numberOrNull(form.intervalDays),
      lastServiceKm: numberOrNull(form.lastServiceKm),
      lastServiceAt: textOrNull(form.lastServiceAt),
      dueKm: numberOrNull(form.dueKm),
      dueAt: textOrNull(form.dueAt),
    });
    if (saved) {
      setForm(EMPTY_SERVICE);
      onClose();
    }
  };
  return (
    <PlanDialog title="Новый регламент ТО" busy={busy} onClose={onClose} onSave={() => void save()}>
      {field('title', 'Вид ТО', 'text')}
      {field('intervalKm', 'Интервал, км')}
      {field('intervalDays', 'Интервал, дней')}
      {field('lastServiceKm', 'Последнее ТО, км')}
      {field('lastServiceAt', 'Дата ТО', 'date')}
      {field('dueKm', 'Следующее ТО, км')}
      {field('dueAt', 'Следующая дата ТО', 'date')}
    </PlanDialog>
  );
}

const EMPTY_RECOMMENDATION = { title: '', priority: 'NORMAL', estimatedRub: '', partNumber: '', description: '' };

export function RecommendationDialog({ open, busy, onClose, onInvalid, onSave }: DialogProps) {
  const [form, setForm] = useState(EMPTY_RECOMMENDATION);
  if (!open) return null;
  const set = (key: keyof typeof EMPTY_RECOMMENDATION) => (event: { target: { value: string } }) => setForm({ ...form, [key]: event.target.value });
  const save = async () => {
    if (form.title.trim() === '') {
      onInvalid('Укажите название работы');
      return;
    }
    const saved = await onSave({
      title: form.title,
      description: textOrNull(form.description),
      priority: form.priority,
      estimatedRub: numberOrNull(form.estimatedRub),
      partNumber: textOrNull(form.partNumber),
    });
    if (saved) {
      setForm(EMPTY_RECOMMENDATION);
      onClose();
    }
  };
  return (
    <PlanDialog title="Новая рекомендация" busy={busy} onClose={onClose} onSave={() => void save()}>
      <label>
        Название
        <input value={form.title} onChange={set('title')} />
      </label>
      <label>
        Приоритет
        <select value={form.priority} onChange={set('priority')}>
          <option value="NORMAL">Обычный</option>
          <option value="HIGH">Высокий</option>
          <option value="URGENT">Срочно</option>
        </select>
      </label>
      <label>
        Оценка, ₽
        <input type="number" value={form.estimatedRub} onChange={set('estimatedRub')} />
      </label>
      <label>
        Артикул
        <input value={form.partNumber} onChange={set('partNumber')} />
      </label>
      <label className="sto-field-wide">
        Комментарий
        <textarea value={form.description} onChange={set('description')} />
      </label>
    </PlanDialog>
  );
}
