// The work subcategories of a popular service, which stations price one by one.
import { useState } from 'react';
import { fieldText, newSubcategoryBody, subcategoryBody } from './adminForms';
import { CardButtons, SaveAtOnceBox } from './adminPieces';
import { useDraft } from '../../shared/useDraft';
import type { PopularService, WorkSubcategory } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';

const SAVED = 'Подкатегория сохранена';
const SAVE_FAILED = 'Не удалось сохранить подкатегорию';

function SubcategoryRow({ subcategory, panel }: { subcategory: WorkSubcategory; panel: AdminPanel }) {
  const [draft, edit] = useDraft(subcategory, () => ({
    title: fieldText(subcategory.title),
    searchTerms: fieldText(subcategory.searchTerms),
    sortOrder: fieldText(subcategory.sortOrder),
  }));
  const path = `/admin/service-subcategories/${encodeURIComponent(subcategory.id)}`;
  return (
    <li className={subcategory.active === true ? 'admin-subcategory' : 'admin-subcategory inactive'}>
      <input aria-label="Название работы" placeholder="Название работы" value={draft.title} onChange={(event) => edit({ title: event.target.value })} />
      <input
        aria-label="Ключевые слова"
        placeholder="Ключевые слова: стук, скрип, тормоза…"
        value={draft.searchTerms}
        onChange={(event) => edit({ searchTerms: event.target.value })}
      />
      <input aria-label="Порядок" inputMode="numeric" value={draft.sortOrder} onChange={(event) => edit({ sortOrder: event.target.value })} />
      <SaveAtOnceBox
        record={subcategory}
        value={subcategory.active === true}
        label=" Активна"
        disabled={panel.busy}
        onSave={(active) => void panel.change({ path, method: 'PATCH', body: { active }, success: SAVED, failure: SAVE_FAILED })}
      />
      <CardButtons
        busy={panel.busy}
        onSave={() => void panel.change({ path, method: 'PATCH', body: subcategoryBody(draft), success: SAVED, failure: SAVE_FAILED })}
        question="Удалить подкатегорию работы? Цены СТО по ней тоже будут удалены."
        onDelete={() =>
          void panel.change({ path, method: 'DELETE', success: 'Подкатегория удалена', failure: 'Не удалось удалить подкатегорию' })
        }
      />
    </li>
  );
}

export function SubcategoriesBox({ service, panel }: { service: PopularService; panel: AdminPanel }) {
  const subcategories = Array.isArray(service.subcategories) ? service.subcategories : [];
  const [title, setTitle] = useState('');
  const add = async () => {
    const body = newSubcategoryBody(title);
    if (!body) return;
    const done = await panel.change({
      path: `/admin/popular-services/${encodeURIComponent(service.id)}/subcategories`,
      method: 'POST',
      body,
      success: 'Подкатегория добавлена',
      failure: 'Не удалось добавить подкатегорию',
    });
    if (done) setTitle('');
  };
  return (
    <div className="admin-subcategories">
      <div className="admin-row">
        <b>Подкатегории работ</b>
        <span className="muted">Их увидит СТО и укажет свою цену на каждую работу.</span>
        <span className="badge">{subcategories.length}</span>
      </div>
      {subcategories.length === 0 ? <p className="muted">Подкатегорий пока нет.</p> : null}
      <ul>
        {subcategories.map((subcategory) => (
          <SubcategoryRow key={subcategory.id} subcategory={subcategory} panel={panel} />
        ))}
      </ul>
      <div className="admin-row">
        <input
          aria-label="Новая работа"
          placeholder="Например: Замена передних колодок"
          value={title}
          onChange={(event) => setTitle(event.target.value)}
        />
        <button type="button" disabled={panel.busy} onClick={() => void add()}>
          Добавить работу
        </button>
      </div>
    </div>
  );
}
