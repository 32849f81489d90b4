import { useState } from 'react';
import { MapPinIcon } from '../../shared/icons';
import { useCrmQuery } from '../../shared/useCrm';
import { useSettledValue } from '../../shared/useSettledValue';
import { DAYS, digitsOnly, toggleAll, toggleOne, type ProfileForm, type Service } from './profileModel';

interface Suggestion {
  label: string;
  city?: string;
  lat: number;
  lng: number;
}
interface Make {
  id: string | number;
  slug: string;
  name: string;
  logoPath?: string | null;
}
interface Amenity {
  id: string | number;
  key: string;
  title: string;
}

const SUGGEST_PAUSE_MS = 320;

function suggestPath(kind: 'city' | 'address' | null, city: string, address: string): string | null {
  if (kind === 'city' && city.trim().length >= 2) return `/geo/suggest?type=city&q=${encodeURIComponent(city.trim())}`;
  if (kind === 'address' && address.trim().length >= 3) {
    const q = city.trim() ? `${city.trim()}, ${address.trim()}` : address.trim();
    return `/geo/suggest?type=address&q=${encodeURIComponent(q)}`;
  }
  return null;
}

interface Props {
  form: ProfileForm;
  onForm: (next: ProfileForm) => void;
  prices: Record<string, string>;
  onPrices: (next: Record<string, string>) => void;
  services: Service[];
  makes: Make[];
  amenities: Amenity[];
  busy: boolean;
  onSaveProfile: () => void;
  onSavePrices: () => void;
  onPhoto: (file: File) => Promise<boolean>;
}

function ToggleAll({ all, chosen, onChange }: { all: string[]; chosen: string[]; onChange: (next: string[]) => void }) {
  const every = all.length > 0 && all.every((key) => chosen.includes(key));
  return (
    <button type="button" className="sto-btn" onClick={() => onChange(toggleAll(all, chosen))}>
      {every ? 'Снять все' : 'Выбрать все'}
    </button>
  );
}

export function ProfileSection({ form, onForm, prices, onPrices, services, makes, amenities, busy, onSaveProfile, onSavePrices, onPhoto }: Props) {
  const [suggestFor, setSuggestFor] = useState<'city' | 'address' | null>(null);
  const [photo, setPhoto] = useState<File | null>(null);
  const [photoKey, setPhotoKey] = useState(0);
  const wanted = suggestPath(suggestFor, form.city, form.address);
  const settled = useSettledValue(wanted, SUGGEST_PAUSE_MS);
  const suggestions = useCrmQuery<Suggestion[]>(settled && settled === wanted ? settled : null);
  const shown = settled === wanted && Array.isArray(suggestions.data) ? suggestions.data : [];

  const set = (patch: Partial<ProfileForm>) => onForm({ ...form, ...patch });
  const typePlace = (patch: Partial<ProfileForm>, kind: 'city' | 'address') => {
    setSuggestFor(kind);
    set({ ...patch, lat: 0, lng: 0 });
  };
  const choose = (s: Suggestion) => {
    if (suggestFor === 'city') {
      set({ city: s.city || s.label.split(',')[0], lat: s.lat, lng: s.lng });
    } else {
      set({ address: s.label, ...(s.city ? { city: s.city } : {}), lat: s.lat, lng: s.lng });
    }
    setSuggestFor(null);
  };
  const suggestionList = (kind: 'city' | 'address') =>
    suggestFor === kind && shown.length > 0 ? (
      <div className="sto-partner-suggestions" role="list">
        {shown.map((s) => (
          <button key={s.label} type="button" role="listitem" onClick={() => choose(s)}>
            {s.label}
          </button>
        ))}
      </div>
    ) : null;
  const chosenServices = services.filter((s) => form.serviceIds.includes(s.id));

  return (
    <section id="profile" className="sto-panel" aria-label="Профиль автосервиса">
      <h2>Профиль автосервиса</h2>
      <form
        className="sto-partner-profile"
        onSubmit={(e) => {
          e.preventDefault();
          onSaveProfile();
        }}
      >
        <label className="sto-field">
          Название
          <input required value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <label className="sto-field">
          Телефон
          <input value={form.phone} onChange={(e) => set({ phone: e.target.value })} />
        </label>
        <label className="sto-field">
          <span>
            <MapPinIcon size={14} /> Город
          </span>
          <input required value={form.city} onChange={(e) => typePlace({ city: e.target.value }, 'city')} />
        </label>
        {suggestionList('city')}
        <label className="sto-field">
          <span>
            <MapPinIcon size={14} /> Адрес
          </span>
          <input required value={form.address} onChange={(e) => typePlace({ address: e.target.value }, 'address')} />
        </label>
        {suggestionList('address')}
        <label className="sto-field">
          Описание
          <textarea rows={4} value={form.description} onChange={(e) => set({ description: e.target.value })} />
        </label>

        <h3>Услуги</h3>
        <ToggleAll all={services.map((s) => s.id)} chosen={form.serviceIds} onChange={(serviceIds) => set({ serviceIds })} />
        <div className="sto-partner-chips">
          {services.map((s) => (
            <button
              key={s.id}
              type="button"
              className={form.serviceIds.includes(s.id) ? 'selected' : undefined}
              aria-pressed={form.serviceIds.includes(s.id)}
              onClick={() => set({ serviceIds: toggleOne(form.serviceIds, s.id) })}
            >
              {s.title} <small>{s.price}</small>
            </button>
          ))}
        </div>

        <h3>Стоимость работ</h3>
        <p className="sto-muted">Укажите свою цену в рублях для подкатегорий выбранных услуг. Пустые цены не публикуются.</p>
        <button type="button" className="sto-btn" disabled={busy} onClick={onSavePrices}>
          Сохранить цены
        </button>
        {chosenServices.length === 0 ? <p className="sto-muted">Сначала выберите услуги выше.</p> : null}
        {chosenServices.map((s) => (
          <fieldset key={s.id} className="sto-partner-prices">
            <legend>{s.title}</legend>
            {(s.subcategories ?? []).length === 0 ? (
              <p className="sto-muted">Администратор ещё не добавил подкатегории работ.</p>
            ) : (
              (s.subcategories ?? []).map((sub) => (
                <label key={sub.id}>
                  <span>{sub.title}</span>
                  <input
                    aria-label={sub.title}
                    placeholder="Цена"
                    inputMode="numeric"
                    value={prices[sub.id] ?? ''}
                    onChange={(e) => onPrices({ ...prices, [sub.id]: digitsOnly(e.target.value) })}
                  />
                  ₽
                </label>
              ))
            )}
          </fieldset>
        ))}

        <h3>Обслуживаемые марки</h3>
        <ToggleAll all={makes.map((m) => m.slug)} chosen={form.makeSlugs} onChange={(makeSlugs) => set({ makeSlugs })} />
        <div className="sto-partner-chips">
          {makes.map((m) => (
            <button
              key={m.slug}
              type="button"
              className={form.makeSlugs.includes(m.slug) ? 'selected' : undefined}
              aria-pressed={form.makeSlugs.includes(m.slug)}
              onClick={() => set({ makeSlugs: toggleOne(form.makeSlugs, m.slug) })}
            >
              {m.logoPath ? <img src={m.logoPath} alt="" /> : null}
              {m.name}
            </button>
          ))}
        </div>

        <h3>Удобства</h3>
        <ToggleAll all={amenities.map((a) => a.key)} chosen={form.amenityKeys} onChange={(amenityKeys) => set({ amenityKeys })} />
        <div className="sto-partner-chips">
          {amenities.map((a) => (
            <button
              key={a.key}
              type="button"
              className={form.amenityKeys.includes(a.key) ? 'selected' : undefined}
              aria-pressed={form.amenityKeys.includes(a.key)}
              onClick={() => set({ amenityKeys: toggleOne(form.amenityKeys, a.key) })}
            >
              {a.title}
            </button>
          ))}
        </div>

        <h3>Расписание</h3>
        <div className="sto-partner-schedule">
          {DAYS.map(([day, label]) => {
            const d = form.workSchedule[day];
            const update = (patch: Partial<typeof d>) => set({ workSchedule: { ...form.workSchedule, [day]: { ...d, ...patch } } });
            return (
              <div key={day} className={d.enabled ? undefined : 'disabled'}>
                <label>
                  <input type="checkbox" checked={d.enabled} onChange={(e) => update({ enabled: e.target.checked })} /> {label}
                </label>
                <input type="time" aria-label={`${label} с`} disabled={!d.enabled} value={d.from} onChange={(e) => update({ from: e.target.value })} />
                <input type="time" aria-label={`${label} до`} disabled={!d.enabled} value={d.to} onChange={(e) => update({ to: e.target.value })} />
                {d.enabled ? null : <span>Выходной</span>}
              </div>
            );
          })}
        </div>
        <button type="submit" className="sto-btn sto-btn-primary" disabled={busy}>
          Сохранить профиль
        </button>
      </form>
      <div className="sto-partner-photo">
        <input key={photoKey} type="file" accept="image/*" aria-label="Фото СТО" onChange={(e) => setPhoto(e.target.files?.[0] ?? null)} />
        <button
          type="button"
          className="sto-btn"
          disabled={!photo || busy}
          onClick={async () => {
            if (photo && (await onPhoto(photo))) {
              setPhoto(null);
              setPhotoKey((k) => k + 1);
            }
          }}
        >
          Обновить фото СТО
        </button>
      </div>
    </section>
  );
}
