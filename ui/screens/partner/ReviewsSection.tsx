import { formatMoscowDate, formatMoscowDateTime } from '../../shared/moscowTime';

export interface Review {
  id: string;
  user?: { name?: string };
  rating: number;
  request?: { car?: { make?: string; model?: string } };
  createdAt: string;
  text: string;
  replyText: string | null;
  repliedAt: string | null;
}

export function ReviewsSection({ reviews, busy, onReply }: { reviews: Review[]; busy: boolean; onReply: (review: Review) => void }) {
  return (
    <section id="reviews" className="sto-panel" aria-label="Отзывы клиентов">
      <h2>Отзывы клиентов</h2>
      <p className="sto-muted">Отвечайте на отзывы — ответ появится публично в карточке СТО.</p>
      <span className="sto-badge">{reviews.length}</span>
      {reviews.length === 0 ? <p className="sto-muted">Отзывов пока нет.</p> : null}
      {reviews.map((r) => (
        <article key={r.id} className="sto-partner-review" aria-label={`Отзыв ${r.user?.name ?? ''}`}>
          <b>{r.user?.name}</b>
          <p>
            ★ {Number(r.rating).toFixed(1)} · {r.request?.car?.make ?? ''} {r.request?.car?.model ?? ''}
          </p>
          <p className="sto-muted">{formatMoscowDate(r.createdAt)}</p>
          <p>{r.text || 'Без текста'}</p>
          {r.replyText ? (
            <div className="sto-partner-reply">
              <b>Ваш ответ</b>
              <p>{r.replyText}</p>
              <small>{formatMoscowDateTime(r.repliedAt)}</small>
            </div>
          ) : null}
          <button type="button" className="sto-btn" disabled={busy} onClick={() => onReply(r)}>
            {r.replyText ? 'Изменить ответ' : 'Ответить'}
          </button>
        </article>
      ))}
    </section>
  );
}
