// "Привязка клиента к КАЛДЕРОВИН": one-time invitation codes per vehicle, unlink requests and the audit.
import { useState } from 'react';
import { SITE_ORIGIN } from '../../core';
import { errorCode } from '../../shared/useCrm';
import { LINK_ACTIONS } from './customerFormat';
import type { CustomerCard, CustomerVehicle, LinkAudit } from './customerTypes';
import type { SaveOptions } from './useCustomerCard';
import { formatMoscowMediumDateTime } from '../../shared/moscowTime';

interface Invite {
  vehicleId: string;
  code: string;
  expiresAt: string;
}

export interface LinkPanelProps {
  customer: CustomerCard;
  audit: LinkAudit;
  busy: boolean;
  save: (path: string, options?: SaveOptions) => Promise<boolean>;
  act: <T>(path: string, method: string, failure: (reply: unknown) => string) => Promise<T | undefined>;
  setNotice: (text: string) => void;
}

const UNLINK_FAILED = 'Не удалось изменить запрос. Проверьте привязку и попробуйте снова.';
const UNLINK_CONFIRM = 'Отправить клиенту запрос на отвязку автомобиля? Связь останется до его решения.';

export function CustomerLinkPanel({ customer, audit, busy, save, act, setNotice }: LinkPanelProps) {
  const [invite, setInvite] = useState<Invite | null>(null);
  const base = (vehicle: CustomerVehicle) =>
    `/partner/native-crm/customers/${encodeURIComponent(customer.id)}/vehicles/${encodeURIComponent(vehicle.id)}`;

  async function createCode(vehicle: CustomerVehicle) {
    const reply = await act<{ code: string; expiresAt: string }>(
      `${base(vehicle)}/link-invite`,
      'POST',
      (body) => errorCode(body) || 'Не удалось создать приглашение',
    );
    if (!reply) return;
    setInvite({ vehicleId: vehicle.id, code: reply.code, expiresAt: reply.expiresAt });
    setNotice('Код создан. Передайте его лично клиенту. Повторное создание аннулирует прежний код.');
  }

  async function revoke(vehicle: CustomerVehicle) {
    const reply = await act(`${base(vehicle)}/link-invite`, 'DELETE', () => 'Не удалось отозвать приглашение');
    if (!reply) return;
    setInvite(null);
    setNotice('Все неиспользованные приглашения для автомобиля отозваны.');
  }

  function requestUnlink(vehicle: CustomerVehicle) {
    if (!window.confirm(UNLINK_CONFIRM)) return;
    void save(`${base(vehicle)}/unlink-request`, { failure: UNLINK_FAILED });
  }

  const labelOf = (vehicleId: string | null) =>
    customer.vehicles.find((v) => v.id === vehicleId)?.label || 'Автомобиль';

  return (
    <section className="sto-panel" id="sto-client-link">
      <h2>Привязка клиента к КАЛДЕРОВИН</h2>
      <p className="sto-muted">
        Создайте одноразовый код для нужного автомобиля и передайте клиенту лично. Он должен войти в свой аккаунт и
        самостоятельно выбрать автомобиль в гараже. Совпадение телефона или имени не связывает аккаунты.
      </p>
      {customer.vehicles.length === 0 ? <p className="sto-muted">Сначала добавьте автомобиль клиента выше.</p> : null}
      {customer.vehicles.map((vehicle) => {
        const pending = audit.requests.some((r) => r.vehicleId === vehicle.id);
        return (
          <div key={vehicle.id} className="sto-link-row">
            <div>
              <b>{vehicle.label}</b>
              {vehicle.plate ? ` · ${vehicle.plate}` : ''}
            </div>
            {vehicle.marketplaceCarId ? (
              <div>
                <span className="sto-text-green">Автомобиль привязан к аккаунту клиента</span>
                {pending ? (
                  <>
                    <span className="sto-text-amber">Ожидается решение клиента по отвязке</span>
                    <button
                      type="button"
                      className="sto-btn sto-btn-small"
                      disabled={busy}
                      onClick={() =>
                        void save(`${base(vehicle)}/unlink-request`, { method: 'DELETE', failure: UNLINK_FAILED })
                      }
                    >
                      Отменить запрос
                    </button>
                  </>
                ) : (
                  <button type="button" className="sto-btn sto-btn-small sto-btn-danger" disabled={busy} onClick={() => requestUnlink(vehicle)}>
                    Запросить отвязку
                  </button>
                )}
              </div>
            ) : (
              <div>
                <button type="button" className="sto-btn sto-btn-small sto-btn-primary" disabled={busy} onClick={() => void createCode(vehicle)}>
                  Создать код приглашения
                </button>
                <button type="button" className="sto-btn sto-btn-small" disabled={busy} onClick={() => void revoke(vehicle)}>
                  Отозвать коды
                </button>
              </div>
            )}
            {invite && invite.vehicleId === vehicle.id ? (
              <div className="sto-invite-box">
                <span>Одноразовый код (виден только сейчас):</span>
                <strong className="sto-invite-code">{invite.code}</strong>
                <span>
                  Действует до {formatMoscowMediumDateTime(invite.expiresAt)}. При следующем создании старый код отменится.
                </span>
                <button type="button" className="sto-btn sto-btn-small" onClick={() => void navigator.clipboard?.writeText(invite.code)}>
                  Скопировать код
                </button>
                <a href={`${SITE_ORIGIN}/dashboard#crm-link`} target="_blank" rel="noreferrer">
                  Где клиенту ввести код →
                </a>
              </div>
            ) : null}
          </div>
        );
      })}
      <h3>Журнал действий с привязками</h3>
      {audit.events.length === 0 ? (
        <p className="sto-muted">Событий пока нет.</p>
      ) : (
        <ul className="sto-link-audit">
          {audit.events.map((event) => (
            <li key={event.id}>
              {formatMoscowMediumDateTime(event.createdAt)} · {labelOf(event.vehicleId)} · {LINK_ACTIONS[event.action] ?? event.action}{' '}
              · {event.actorRole === 'CLIENT' ? 'Клиент' : 'СТО'}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
