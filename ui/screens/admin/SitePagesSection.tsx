// The public site's footer pages: texts, buttons and publication.
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { fieldText, sitePageBody, type SitePageDraft } from './adminForms';
import { AdminSection, SaveAtOnceBox } from './adminPieces';
import { useDraft } from '../../shared/useDraft';
import type { SitePage } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';

const SAVED = 'Страница сохранена';
const FAILED = 'Не удалось сохранить страницу';
const NOTE =
  'Редактируйте страницы футера: заголовки, описание, полный текст и кнопки. Формат текста: ## Заголовок раздела, - пункт списка, пустая строка между абзацами.';

const draftOf = (page: SitePage): SitePageDraft => ({
  title: fieldText(page.title),
  eyebrow: fieldText(page.eyebrow),
  summary: fieldText(page.summary),
  content: fieldText(page.content),
  ctaLabel: fieldText(page.ctaLabel),
  ctaHref: fieldText(page.ctaHref),
  secondaryLabel: fieldText(page.secondaryLabel),
  secondaryHref: fieldText(page.secondaryHref),
  sortOrder: fieldText(page.sortOrder),
});

type TextKey = keyof SitePageDraft;

function SitePageCard({ page, panel }: { page: SitePage; panel: AdminPanel }) {
  const [draft, edit] = useDraft(page, () => draftOf(page));
  const path = `/admin/site-pages/${encodeURIComponent(page.id)}`;

  const input = (label: string, key: TextKey, placeholder?: string) => (
    <label className="admin-field">
      {label}
      <input value={draft[key]} placeholder={placeholder} onChange={(event) => edit({ [key]: event.target.value })} />
    </label>
  );
  const area = (label: string, key: TextKey, rows: number) => (
    <label className="admin-field">
      {label}
      <textarea rows={rows} value={draft[key]} onChange={(event) => edit({ [key]: event.target.value })} />
    </label>
  );

  return (
    <article className="admin-card admin-site-page">
      <div className="admin-card-head">
        <div>
          <b>{page.title}</b> <span className="muted">/{page.slug}</span>
        </div>
        <a href={`/${page.slug}`} target="_blank" rel="noreferrer">
          Открыть страницу →
        </a>
        <SaveAtOnceBox
          record={page}
          value={page.active === true}
          label=" Опубликована"
          disabled={panel.busy}
          onSave={(active) => void panel.change({ path, method: 'PATCH', body: { active }, success: SAVED, failure: FAILED })}
        />
      </div>
      <div className="admin-grid">
        {input('Заголовок', 'title')}
        {input('Метка над заголовком', 'eyebrow')}
      </div>
      {area('Краткое описание', 'summary', 2)}
      {area('Содержимое страницы', 'content', 10)}
      <div className="admin-grid">
        {input('Главная кнопка', 'ctaLabel', 'Текст кнопки')}
        {input('Ссылка главной кнопки', 'ctaHref', '/services')}
        {input('Вторая кнопка', 'secondaryLabel', 'Текст кнопки')}
        {input('Ссылка второй кнопки', 'secondaryHref', '/contacts')}
        {input('Порядок', 'sortOrder')}
      </div>
      <div className="admin-row">
        <span className="muted">Обновлено {formatMoscowDateTime(page.updatedAt)}</span>
        <button
          type="button"
          className="primary"
          disabled={panel.busy}
          onClick={() => void panel.change({ path, method: 'PATCH', body: sitePageBody(draft), success: SAVED, failure: FAILED })}
        >
          Сохранить страницу
        </button>
      </div>
    </article>
  );
}

export function SitePagesSection({ panel }: { panel: AdminPanel }) {
  const published = panel.sitePages.filter((page) => page.active === true).length;
  return (
    <AdminSection id="site-pages-admin" title="Страницы сайта" note={NOTE} badge={`${published} опубликовано`}>
      {panel.sitePages.length === 0 ? <p className="muted">Страницы ещё не загружены.</p> : null}
      {panel.sitePages.map((page) => (
        <SitePageCard key={page.id} page={page} panel={panel} />
      ))}
    </AdminSection>
  );
}
