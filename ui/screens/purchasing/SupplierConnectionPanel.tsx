// Connection settings of the supplier purchasing screen: the sealed credentials form, the station's
// connections and the delivery and payment options of the chosen one.
import { CrmLink } from '../../shared/CrmLink';
import { ShieldCheckIcon, SlidersIcon } from '../../shared/icons';
import { PROVIDER_OPTIONS, providerLabel } from './supplierCart';
import type { Connection, ConnectionFields, Options } from './supplierTypes';

type Props = {
  fields: ConnectionFields;
  setField: (key: keyof ConnectionFields, value: string) => void;
  suppliers: { id: string; name: string }[];
  connections: Connection[];
  chosen: Connection | undefined;
  options: Options | null;
  busy: boolean;
  onSave: () => void;
  onChoose: (id: string) => void;
  onOptions: () => void;
};

export function credentialsComplete(f: ConnectionFields): boolean {
  if (f.provider === 'ROSSKO') return Boolean(f.key1 && f.key2);
  if (f.provider === 'AVTOTO') return Boolean(f.userId && f.login && f.password);
  return Boolean(f.login && f.password);
}

const LOGIN_LABELS: Record<string, string> = { ZAP82: 'Логин ЗАП82', AUTOPITER: 'Клиентский номер Автопитер', AVTOTO: 'Логин АвтоТО' };

export function SupplierConnectionPanel(p: Props) {
  const f = p.fields;
  const input = (key: keyof ConnectionFields, label: string, extra: Record<string, unknown> = {}) => (
    <label>
      {label}
      <input value={f[key]} onChange={(e) => p.setField(key, e.target.value)} {...extra} />
    </label>
  );
  const codes = f.provider === 'ROSSKO' || f.provider === 'ZAP82';
  const canSave = !p.busy && Boolean(f.supplierId) && credentialsComplete(f);
  const canLoadOptions = !p.busy && Boolean(p.chosen?.active) && (p.chosen?.provider === 'ROSSKO' || p.chosen?.provider === 'ZAP82');
  return (
    <section id="sto-supplier-config" className="sto-panel">
      <h2><SlidersIcon size={18} /> Настройка подключений поставщиков</h2>
      <p className="sto-muted">
        Реквизиты шифруются на сервере и не возвращаются в браузер. Для АвтоТО, Автопитера и ЗАП82 потребуется разрешение на API для
        каждого СТО. Пароли в браузер не возвращаются.
      </p>
      <div className="sto-sup-grid">
        <label>
          API-поставщик
          <select value={f.provider} onChange={(e) => p.setField('provider', e.target.value)}>
            {PROVIDER_OPTIONS.map(([code, label]) => <option key={code} value={code}>{label}</option>)}
          </select>
        </label>
        <label>
          Поставщик из справочника
          <select value={f.supplierId} onChange={(e) => p.setField('supplierId', e.target.value)}>
            <option value="">Выберите поставщика</option>
            {p.suppliers.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
          </select>
        </label>
        {f.provider === 'ROSSKO' ? (
          <>
            {input('key1', 'KEY1 (доступ только при подключении)', { type: 'password', placeholder: 'Не сохраняется в браузере', autoComplete: 'new-password' })}
            {input('key2', 'KEY2', { type: 'password', placeholder: 'Не сохраняется в браузере', autoComplete: 'new-password' })}
          </>
        ) : (
          <>
            {f.provider === 'AVTOTO' ? input('userId', 'Номер клиента АвтоТО', { type: 'number', min: 1, placeholder: 'ID клиента' }) : null}
            {input('login', LOGIN_LABELS[f.provider] ?? 'Логин')}
            {input('password', 'Пароль поставщика', { type: 'password', autoComplete: 'new-password' })}
          </>
        )}
        {codes ? (
          <>
            {input('deliveryId', 'Код доставки')}
            {input('addressId', 'Код адреса')}
            {input('paymentId', 'Код оплаты')}
            {input('requisiteId', f.provider === 'ZAP82' ? 'Код офиса самовывоза' : 'Код реквизитов')}
          </>
        ) : null}
        {input('contactName', 'Получатель / ФИО')}
        {input('contactPhone', 'Контактный телефон')}
      </div>
      <div className="sto-sup-row">
        <button type="button" className="sto-btn sto-btn-primary" disabled={!canSave} onClick={p.onSave}>
          <ShieldCheckIcon size={16} /> Сохранить зашифрованное подключение
        </button>
        <CrmLink href="/stock/procurement/manage">Добавить поставщика в справочник →</CrmLink>
      </div>
      {p.connections.length > 0 ? (
        <>
          <h3>Мои подключения</h3>
          <div className="sto-sup-row">
            <select aria-label="Подключение" value={p.chosen?.id ?? ''} onChange={(e) => p.onChoose(e.target.value)}>
              <option value="">Выберите подключение</option>
              {p.connections.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.supplier?.name} · {providerLabel(c.provider)} · {c.active ? 'Активно' : 'Выключено'}
                </option>
              ))}
            </select>
            <button type="button" className="sto-btn" disabled={!canLoadOptions} onClick={p.onOptions}>
              Загрузить доступные способы доставки и оплаты
            </button>
          </div>
          {p.chosen && (p.chosen.provider === 'AVTOTO' || p.chosen.provider === 'AUTOPITER') ? (
            <p className="sto-muted">Условия оплаты и доставки согласуйте в личном кабинете поставщика.</p>
          ) : null}
        </>
      ) : null}
      {p.options ? (
        <>
          <div className="sto-sup-options">
            {([['Доставка', p.options.deliveries], ['Оплата', p.options.payments], ['Адреса', p.options.addresses], ['Реквизиты', p.options.companies]] as const).map(
              ([title, list]) => (
                <div key={title}>
                  <h4>{title}</h4>
                  <ul>{list.map((o) => <li key={o.id}>{o.id} — {'name' in o ? o.name : o.label}</li>)}</ul>
                </div>
              ),
            )}
          </div>
          <p className="sto-muted">
            Скопируйте необходимые ID в поля подключения и сохраните реквизиты заново. Для курьерской доставки может требоваться адрес, для
            выбранной оплаты — реквизиты.
          </p>
        </>
      ) : null}
    </section>
  );
}
