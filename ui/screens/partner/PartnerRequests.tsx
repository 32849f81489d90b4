import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { engineLine, isCollecting, repairActions, type MarketRequest } from './partnerModel';

interface Props {
  requests: MarketRequest[];
  busy: boolean;
  onOffer: (requestId: string, price: string) => void;
  onStatus: (request: MarketRequest, status: string) => void;
}

const requestLink = (id: string) => `/requests/${encodeURIComponent(id)}`;

function carLine(request: MarketRequest, withEngine: boolean) {
  const car = request.car ?? {};
  let line = `${car.make ?? ''} ${car.model ?? ''}`.trim();
  if (withEngine) {
    const engine = engineLine(car);
    if (engine) line += ` · ${engine}`;
    if (request.city) line += ` · ${request.city}`;
    return line;
  }
  if (car.generation) line += ` · ${car.generation}`;
  if (car.trimName) line += ` · ${car.trimName}`;
  line += ` · ${request.city ?? ''} · клиент: ${request.user?.name ?? ''}`;
  return line;
}

function engineDetails(request: MarketRequest) {
  const car = request.car ?? {};
  let line = engineLine(car);
  if (car.transmission) line += ` · ${car.transmission}`;
  if (car.drive) line += ` · ${car.drive}`;
  return line;
}

export function NewRequests({ requests, busy, onOffer }: Omit<Props, 'onStatus'>) {
  const [prices, setPrices] = useState<Record<string, string>>({});
  const open = requests.filter(isCollecting);
  return (
    <section id="requests" className="sto-panel" aria-label="Новые заявки клиентов">
      <h2>Новые заявки клиентов</h2>
      {open.length === 0 ? <p className="sto-muted">Новых заявок пока нет.</p> : null}
      {open.map((request) => (
        <article key={request.id} className="sto-partner-request" aria-label={request.title}>
          <h3>{request.title}</h3>
          <p className="sto-muted">{carLine(request, false)}</p>
          <p className="sto-muted">{engineDetails(request)}</p>
          <p>{request.description}</p>
          {request.offers && request.offers.length > 0 ? <span className="sto-badge">Предложение уже отправлено</span> : null}
          <div className="sto-partner-offer">
            <input
              aria-label="Цена, ₽"
              placeholder="Цена, ₽"
              inputMode="numeric"
              value={prices[request.id] ?? ''}
              onChange={(e) => setPrices({ ...prices, [request.id]: e.target.value })}
            />
            <button type="button" className="sto-btn sto-btn-primary" disabled={busy} onClick={() => onOffer(request.id, prices[request.id] ?? '')}>
              Отправить цену
            </button>
            <CrmLink href={requestLink(request.id)}>Открыть заявку →</CrmLink>
          </div>
        </article>
      ))}
    </section>
  );
}

export function MyOffers({ requests, busy, onStatus }: Omit<Props, 'onOffer'>) {
  const mine = requests.filter((request) => (request.offers?.length ?? 0) > 0);
  return (
    <section id="offers" className="sto-panel" aria-label="Мои предложения и ремонты">
      <h2>Мои предложения и ремонты</h2>
      {mine.length === 0 ? <p className="sto-muted">Предложений пока нет.</p> : null}
      {mine.map((request) => (
        <article key={request.id} className="sto-partner-request" aria-label={request.title}>
          <h3>{request.title}</h3>
          <p className="sto-muted">{carLine(request, true)}</p>
          <span className="sto-badge">{request.status}</span>
          <div className="sto-partner-offer">
            {repairActions(request).map((action) => (
              <button key={action.status} type="button" className="sto-btn" disabled={busy} onClick={() => onStatus(request, action.status)}>
                {action.label}
              </button>
            ))}
            <CrmLink href={requestLink(request.id)}>Открыть →</CrmLink>
          </div>
        </article>
      ))}
    </section>
  );
}
