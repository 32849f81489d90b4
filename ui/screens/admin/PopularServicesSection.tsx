// The home page's popular service cards: creation, editing, pictures and their work subcategories.
import { useState, type FormEvent } from 'react';
import { fieldText, popularServiceBody } from './adminForms';
import { AdminPicture, AdminSection, CardButtons, ImageChoice, imageForm, SaveAtOnceBox } from './adminPieces';
import { useDraft } from '../../shared/useDraft';
import type { PopularService } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';
import { IconPicker } from './IconPicker';
import { DEFAULT_ICON_KEY } from './serviceIcons';
import { SubcategoriesBox } from './SubcategoriesBox';

const SAVED = 'Услуга сохранена';
const SAVE_FAILED = 'Не удалось сохранить услугу';
const EMPTY_NEW = { title: '', price: '', sortOrder: '100', iconKey: DEFAULT_ICON_KEY };

function CreationRow({ panel }: { panel: AdminPanel }) {
  const [draft, setDraft] = useState(EMPTY_NEW);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const done = await panel.change({
      path: '/admin/popular-services',
      method: 'POST',
      body: { ...popularServiceBody(draft), active: true },
      success: 'Услуга добавлена',
      failure: 'Не удалось добавить услугу',
    });
    if (done) setDraft(EMPTY_NEW);
  };
  return (
    <form className="admin-row admin-create" onSubmit={(event) => void submit(event)}>
      <input
        required
        aria-label="Название услуги"
        placeholder="Название услуги"
        value={draft.title}
        onChange={(event) => setDraft({ ...draft, title: event.target.value })}
      />
      <input
        required
        aria-label="Цена"
        placeholder="Цена, например от 1 500 ₽"
        value={draft.price}
        onChange={(event) => setDraft({ ...draft, price: event.target.value })}
      />
      <input
        type="number"
        aria-label="Порядок"
        placeholder="Порядок"
        value={draft.sortOrder}
        onChange={(event) => setDraft({ ...draft, sortOrder: event.target.value })}
      />
      <IconPicker value={draft.iconKey} onChange={(iconKey) => setDraft({ ...draft, iconKey })} />
      <button type="submit" className="primary" disabled={panel.busy}>
        Добавить
      </button>
    </form>
  );
}

function ServiceCard({ service, panel }: { service: PopularService; panel: AdminPanel }) {
  const [draft, edit] = useDraft(service, () => ({
    title: fieldText(service.title),
    price: fieldText(service.price),
    sortOrder: fieldText(service.sortOrder),
    iconKey: fieldText(service.iconKey),
  }));
  const path = `/admin/popular-services/${encodeURIComponent(service.id)}`;
  return (
    <article className="admin-card admin-service">
      <AdminPicture imagePath={service.imagePath} alt={service.title} empty="Без фото" className="admin-service-photo" />
      <div className="admin-service-body">
        <div className="admin-grid">
          <label className="admin-field">
            Название
            <input value={draft.title} onChange={(event) => edit({ title: event.target.value })} />
          </label>
          <label className="admin-field">
            Цена
            <input value={draft.price} onChange={(event) => edit({ price: event.target.value })} />
          </label>
          <label className="admin-field">
            №
            <input inputMode="numeric" value={draft.sortOrder} onChange={(event) => edit({ sortOrder: event.target.value })} />
          </label>
        </div>
        <div className="admin-row">
          <IconPicker value={draft.iconKey} onChange={(iconKey) => edit({ iconKey })} />
          <SaveAtOnceBox
            record={service}
            value={service.active === true}
            label=" Показывать"
            disabled={panel.busy}
            onSave={(active) => void panel.change({ path, method: 'PATCH', body: { active }, success: SAVED, failure: SAVE_FAILED })}
          />
          <ImageChoice
            label="Заменить фото "
            disabled={panel.busy}
            onChoose={(file) =>
              void panel.change({
                path: `${path}/image`,
                method: 'POST',
                body: imageForm(file),
                success: 'Фото обновлено',
                failure: 'Не удалось загрузить фото',
              })
            }
          />
          <CardButtons
            busy={panel.busy}
            onSave={() => void panel.change({ path, method: 'PATCH', body: popularServiceBody(draft), success: SAVED, failure: SAVE_FAILED })}
            question="Удалить услугу?"
            onDelete={() => void panel.change({ path, method: 'DELETE', success: 'Услуга удалена', failure: '' })}
          />
        </div>
        <SubcategoriesBox service={service} panel={panel} />
      </div>
    </article>
  );
}

export function PopularServicesSection({ panel }: { panel: AdminPanel }) {
  return (
    <AdminSection id="popular-services" title="Популярные услуги" note="Эти карточки и фото выводятся на главной странице.">
      <CreationRow panel={panel} />
      {panel.popular.map((service) => (
        <ServiceCard key={service.id} service={service} panel={panel} />
      ))}
    </AdminSection>
  );
}
