// News and blog articles of the public site.
import { formatMoscowDate } from '../../shared/moscowTime';
import { blogPostBody, fieldText, newBlogPostBody } from './adminForms';
import { AdminPicture, AdminSection, CardButtons, ImageChoice, imageForm, SaveAtOnceBox } from './adminPieces';
import { useDraft } from '../../shared/useDraft';
import type { BlogPost } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';

const SAVED = 'Статья сохранена';
const NOTE = 'Полноценные статьи: карточки на главной, страница всех новостей и отдельная SEO-страница каждой публикации.';

function ArticleRow({ post, panel }: { post: BlogPost; panel: AdminPanel }) {
  const [draft, edit] = useDraft(post, () => ({
    title: fieldText(post.title),
    slug: fieldText(post.slug),
    excerpt: fieldText(post.excerpt),
    content: fieldText(post.content) || fieldText(post.excerpt),
    sortOrder: fieldText(post.sortOrder),
  }));
  const path = `/admin/blog-posts/${encodeURIComponent(post.id)}`;
  return (
    <article className="admin-card admin-article">
      <AdminPicture imagePath={post.imagePath} alt={post.title} empty="Без фото" className="admin-service-photo" />
      <div className="admin-service-body">
        <div className="admin-grid">
          <input aria-label="Заголовок новости" placeholder="Заголовок новости" value={draft.title} onChange={(event) => edit({ title: event.target.value })} />
          <input aria-label="№" placeholder="№" inputMode="numeric" value={draft.sortOrder} onChange={(event) => edit({ sortOrder: event.target.value })} />
          <input
            aria-label="slug страницы"
            placeholder="slug страницы, например zamena-masla"
            value={draft.slug}
            onChange={(event) => edit({ slug: event.target.value })}
          />
        </div>
        <textarea
          rows={2}
          aria-label="Краткое описание для карточки"
          placeholder="Краткое описание для карточки"
          value={draft.excerpt}
          onChange={(event) => edit({ excerpt: event.target.value })}
        />
        <textarea
          rows={6}
          aria-label="Полный текст статьи"
          placeholder="Полный текст статьи. Абзацы разделяйте пустой строкой."
          value={draft.content}
          onChange={(event) => edit({ content: event.target.value })}
        />
        <div className="admin-row">
          <SaveAtOnceBox
            record={post}
            value={post.active === true}
            label=" Опубликована"
            disabled={panel.busy}
            onSave={(active) => void panel.change({ path, method: 'PATCH', body: { active }, success: SAVED, failure: '' })}
          />
          <ImageChoice
            label="Заменить фото "
            disabled={panel.busy}
            onChoose={(file) =>
              void panel.change({ path: `${path}/image`, method: 'POST', body: imageForm(file), success: 'Фото статьи обновлено', failure: '' })
            }
          />
          <span className="muted">{formatMoscowDate(post.publishedAt)}</span>
          {post.slug ? (
            <a href={`/blog/${post.slug}`} target="_blank" rel="noreferrer">
              Открыть →
            </a>
          ) : null}
          <CardButtons
            busy={panel.busy}
            onSave={() => void panel.change({ path, method: 'PATCH', body: blogPostBody(draft), success: SAVED, failure: '' })}
            question="Удалить статью?"
            onDelete={() => void panel.change({ path, method: 'DELETE', success: 'Статья удалена', failure: '' })}
          />
        </div>
      </div>
    </article>
  );
}

export function BlogSection({ panel }: { panel: AdminPanel }) {
  const add = () => {
    const title = window.prompt('Название новости');
    if (title === null || title.trim() === '') return;
    const excerpt = window.prompt('Краткое описание для карточки');
    if (excerpt === null || excerpt.trim() === '') return;
    const content = window.prompt('Полный текст новости', excerpt);
    if (content === null) return;
    const body = newBlogPostBody({ title, excerpt, content }, panel.blog.length);
    if (!body) return;
    void panel.change({ path: '/admin/blog-posts', method: 'POST', body, success: 'Новость добавлена', failure: 'Не удалось добавить новость' });
  };
  return (
    <AdminSection id="blog-admin" title="Новости и блог" note={NOTE}>
      <button type="button" className="primary" disabled={panel.busy} onClick={add}>
        Добавить статью
      </button>
      {panel.blog.length === 0 ? <p className="muted">Статей пока нет.</p> : null}
      {panel.blog.map((post) => (
        <ArticleRow key={post.id} post={post} panel={panel} />
      ))}
    </AdminSection>
  );
}
