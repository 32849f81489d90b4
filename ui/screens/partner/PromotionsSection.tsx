import { useState } from 'react';
import { formatMoscowDate, fromMoscowInput } from '../../shared/moscowTime';

export interface Promotion {
  id: string;
  title: string;
  discountText: string | null;
  description: string | null;
  startAt: string | null;
  endAt: string | null;
  active: boolean;
}

export interface NewPromotion {
  title: string;
  discountText?: string;
  description?: string;
  startAt: string | null;
  endAt: string | null;
}

interface Props {
  promotions: Promotion[];
  busy: boolean;
  /** Resolves true once published; the form then empties. */
  onCreate: (promotion: NewPromotion) => Promise<boolean>;
  onToggle: (promotion: Promotion) => void;
  onEdit: (promotion: Promotion) => void;
  onDelete: (promotion: Promotion) => void;
  onInvalid: (message: string) => void;
}

const EMPTY = { title: '', discountText: '', description: '', startAt: '', endAt: '' };

export function PromotionsSection({ promotions, busy, onCreate, onToggle, onEdit, onDelete, onInvalid }: Props) {
  const [form, setForm] = useState(EMPTY);
  const active = promotions.filter((p) => p.active).length;
  const submit = async () => {
    const title = form.title.trim();
    if (!title) {
      onInvalid('Укажите название акции');
      return;
    }
    const body: NewPromotion = {
      title,
      startAt: form.startAt ? fromMoscowInput(form.startAt) : null,
      endAt: form.endAt ? fromMoscowInput(form.endAt) : null,
    };
    if (form.discountText.trim()) body.discountText = form.discountText.trim();
    if (form.description.trim()) body.description = form.description.trim();
    if (await onCreate(body)) setForm(EMPTY);
  };
  return (
    <section id="promotions" className="sto-panel" aria-label="Акции">
      <h2>Акции</h2>
      <p className="sto-muted">Активные акции показываются в каталоге, карточке СТО и сравнении предложений.</p>
      <span className="sto-badge">{active} активных</span>
      <form
        className="sto-partner-promo-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <input aria-label="Название акции" placeholder="Название акции" value={form.title} onChange={(e) => setForm({ ...form, title: e.target.value })} />
        <input
          aria-label="Скидка"
          placeholder="Например: −15% или диагностика бесплатно"
          value={form.discountText}
          onChange={(e) => setForm({ ...form, discountText: e.target.value })}
        />
        <input aria-label="Условия акции" placeholder="Условия акции" value={form.description} onChange={(e) => setForm({ ...form, description: e.target.value })} />
        <label>
          Начало
          <input type="datetime-local" value={form.startAt} onChange={(e) => setForm({ ...form, startAt: e.target.value })} />
        </label>
        <label>
          Окончание
          <input type="datetime-local" value={form.endAt} onChange={(e) => setForm({ ...form, endAt: e.target.value })} />
        </label>
        <button type="submit" className="sto-btn sto-btn-primary" disabled={busy}>
          Добавить акцию
        </button>
      </form>
      {promotions.length === 0 ? <p className="sto-muted">Акций пока нет.</p> : null}
      {promotions.map((p) => (
        <article key={p.id} className={p.active ? 'sto-partner-promo' : 'sto-partner-promo inactive'} aria-label={p.title}>
          <b>{p.title}</b>
          <p>{p.discountText}</p>
          <p>{p.description || 'Без дополнительного описания'}</p>
          <p className="sto-muted">
            {p.startAt ? `с ${formatMoscowDate(p.startAt)}` : 'без даты начала'} ·{' '}
            {p.endAt ? `до ${formatMoscowDate(p.endAt)}` : 'без даты окончания'}
          </p>
          <button type="button" className="sto-btn" disabled={busy} onClick={() => onToggle(p)}>
            {p.active ? 'Приостановить' : 'Включить'}
          </button>
          <button type="button" className="sto-btn" disabled={busy} onClick={() => onEdit(p)}>
            Редактировать
          </button>
          <button type="button" className="sto-btn" disabled={busy} onClick={() => onDelete(p)}>
            Удалить
          </button>
        </article>
      ))}
    </section>
  );
}
