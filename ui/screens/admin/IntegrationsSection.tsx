// Map service keys: written only, never read back; two tags tell whether each is configured.
import { useState } from 'react';
import { mapKeysBody, NO_NEW_KEY } from './adminForms';
import { AdminSection } from './adminPieces';
import type { AdminPanel } from './useAdminPanel';

const REPLACE_ONLY = 'Настроен — введите только для замены';
const KEYS_NOTE =
  'Серверный ключ геокодера не отдаётся браузеру. Отдельный Maps JS ключ публикуется клиенту и должен быть ограничен production-доменом в кабинете Яндекса.';

/** A key is typed like a password and never shown back. */
function KeyField({ label, placeholder, value, onChange }: { label: string; placeholder: string; value: string; onChange: (value: string) => void }) {
  return (
    <label className="admin-field">
      {label}
      <input type="password" autoComplete="off" placeholder={placeholder} value={value} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}

function ConfiguredTag({ label, configured }: { label: string; configured: boolean }) {
  return (
    <span className="admin-tag">
      {label}
      {configured ? <span className="badge">настроен</span> : <span className="hint">не настроен</span>}
    </span>
  );
}

export function IntegrationsSection({ panel }: { panel: AdminPanel }) {
  const [geocoderKey, setGeocoderKey] = useState('');
  const [mapsBrowserKey, setMapsBrowserKey] = useState('');
  // Keys sent in this visit count as configured before the state reloads.
  const [sent, setSent] = useState({ geocoder: false, maps: false });
  const geocoderConfigured = sent.geocoder || panel.mapKeys?.geocoderConfigured === true;
  const mapsConfigured = sent.maps || panel.mapKeys?.mapsBrowserConfigured === true;

  const save = async () => {
    const body = mapKeysBody(geocoderKey, mapsBrowserKey);
    if (!body) return panel.say(NO_NEW_KEY);
    const done = await panel.change({
      path: '/admin/settings/yandex',
      method: 'PUT',
      body,
      success: 'Ключи Яндекса обновлены',
      failure: 'Не удалось сохранить ключи Яндекса',
    });
    if (!done) return;
    setSent((previous) => ({ geocoder: previous.geocoder || 'geocoderKey' in body, maps: previous.maps || 'mapsBrowserKey' in body }));
    if ('geocoderKey' in body) setGeocoderKey('');
    if ('mapsBrowserKey' in body) setMapsBrowserKey('');
  };

  return (
    <AdminSection id="integrations" title="Интеграции">
      <div className="admin-row">
        <KeyField
          label="Серверный ключ Яндекс Геокодера"
          placeholder={geocoderConfigured ? REPLACE_ONLY : 'Вставьте серверный API-ключ'}
          value={geocoderKey}
          onChange={setGeocoderKey}
        />
        <KeyField
          label="Browser-ключ Яндекс Maps JS"
          placeholder={mapsConfigured ? REPLACE_ONLY : 'Ключ с ограничением по домену'}
          value={mapsBrowserKey}
          onChange={setMapsBrowserKey}
        />
      </div>
      <div className="admin-row">
        <button type="button" className="primary" disabled={panel.busy} onClick={() => void save()}>
          Сохранить изменённые ключи
        </button>
        <ConfiguredTag label="Геокодер: " configured={geocoderConfigured} />
        <ConfiguredTag label="Maps JS: " configured={mapsConfigured} />
      </div>
      <p className="muted">{KEYS_NOTE}</p>
    </AdminSection>
  );
}
