// Reviews shown on the home page.
import { fieldText, newReviewBody, reviewBody } from './adminForms';
import { AdminSection, CardButtons, SaveAtOnceBox } from './adminPieces';
import { useDraft } from '../../shared/useDraft';
import type { HomepageReview } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';

const SAVED = 'Отзыв сохранён';

function ReviewRow({ review, panel }: { review: HomepageReview; panel: AdminPanel }) {
  const [draft, edit] = useDraft(review, () => ({
    name: fieldText(review.name),
    car: fieldText(review.car),
    rating: fieldText(review.rating),
    text: fieldText(review.text),
    sortOrder: fieldText(review.sortOrder),
  }));
  const path = `/admin/homepage-reviews/${encodeURIComponent(review.id)}`;
  const saveFlag = (flag: 'active' | 'verified', value: boolean) =>
    void panel.change({ path, method: 'PATCH', body: { [flag]: value }, success: SAVED, failure: '' });
  const field = (label: string, key: 'name' | 'car' | 'rating' | 'sortOrder') => (
    <input aria-label={label} placeholder={label} value={draft[key]} onChange={(event) => edit({ [key]: event.target.value })} />
  );
  return (
    <article className="admin-card admin-review">
      <div className="admin-grid">
        {field('Имя', 'name')}
        {field('Автомобиль', 'car')}
        {field('Рейтинг', 'rating')}
        {field('№', 'sortOrder')}
      </div>
      <textarea rows={2} aria-label="Текст отзыва" value={draft.text} onChange={(event) => edit({ text: event.target.value })} />
      <div className="admin-row">
        <SaveAtOnceBox
          record={review}
          value={review.active === true}
          label=" Показывать"
          disabled={panel.busy}
          onSave={(value) => saveFlag('active', value)}
        />
        <SaveAtOnceBox
          record={review}
          value={review.verified === true}
          label=" Проверенный"
          disabled={panel.busy}
          onSave={(value) => saveFlag('verified', value)}
        />
        <CardButtons
          busy={panel.busy}
          onSave={() => void panel.change({ path, method: 'PATCH', body: reviewBody(draft), success: SAVED, failure: '' })}
          question="Удалить отзыв?"
          onDelete={() => void panel.change({ path, method: 'DELETE', success: 'Отзыв удалён', failure: '' })}
        />
      </div>
    </article>
  );
}

export function ReviewsSection({ panel }: { panel: AdminPanel }) {
  const add = () => {
    const name = window.prompt('Имя автора');
    if (name === null || name.trim() === '') return;
    const car = window.prompt('Автомобиль');
    if (car === null || car.trim() === '') return;
    const text = window.prompt('Текст отзыва');
    if (text === null) return;
    const body = newReviewBody({ name, car, text }, panel.reviews.length);
    if (!body) return;
    void panel.change({ path: '/admin/homepage-reviews', method: 'POST', body, success: 'Отзыв добавлен', failure: '' });
  };
  return (
    <AdminSection id="reviews-admin" title="Последние отзывы" note="Отзывы, которые выводятся на главной странице.">
      <button type="button" className="primary" disabled={panel.busy} onClick={add}>
        Добавить отзыв
      </button>
      {panel.reviews.length === 0 ? <p className="muted">Отзывов пока нет.</p> : null}
      {panel.reviews.map((review) => (
        <ReviewRow key={review.id} review={review} panel={panel} />
      ))}
    </AdminSection>
  );
}
