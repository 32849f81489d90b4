import { CRM_API_ORIGIN } from '../../core';
import { CameraIcon, MapPinIcon, ShieldCheckIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { analyticsBars, contractLabel, photoUrl, responseTime, statusLabel, type SeriesDay } from './partnerModel';

export interface Account {
  name?: string;
  city?: string;
  address?: string;
  imagePath?: string | null;
  status?: string;
  contractStatus?: string | null;
  slug?: string | null;
  rating?: number;
  reviewCount?: number;
  verified?: boolean;
  legalName?: string | null;
  inn?: string | null;
  ogrn?: string | null;
  entityType?: string | null;
  contactName?: string | null;
  contactPhone?: string | null;
  contactEmail?: string | null;
  bankName?: string | null;
  bik?: string | null;
  legalAddress?: string | null;
  settlementAccount?: string | null;
  contractNumber?: string | null;
  [key: string]: unknown;
}

export interface Billing {
  rate: number;
  accruedRub: number;
  paidRub: number;
  dueRub: number;
  accruals: { id: string; requestId: string; baseWorkRub: number; feeRub: number }[];
}

export interface Analytics {
  offersSent: number;
  acceptedOffers: number;
  conversion: number;
  completedRepairs: number;
  revenue: number;
  averageCheck: number;
  avgResponseMinutes: number;
  series: SeriesDay[];
  topWorks: { id: string; title: string; count: number }[];
}

export const PERIODS = [7, 30, 90, 365];

function ContractPill({ status }: { status?: string | null }) {
  return <span className={`contract-status status-${(status || 'pending').toLowerCase()}`}>{contractLabel(status)}</span>;
}

export function FinanceBlock({ billing }: { billing: Billing | undefined }) {
  if (!billing) return null;
  return (
    <section className="sto-panel" aria-label="Финансы СТО">
      <h2>Финансы СТО</h2>
      <p>Комиссия КАЛДЕРОВИН: {billing.rate}% только от стоимости работ. Начисляется после завершения заказа.</p>
      <p>
        Начислено: <b>{formatRub(billing.accruedRub)}</b> Оплачено: <b>{formatRub(billing.paidRub)}</b> К оплате:{' '}
        <b>{formatRub(billing.dueRub)}</b>
      </p>
      <p className="sto-muted">Оплачивайте по реквизитам договора. Платёж отражается после подтверждения администратором.</p>
      <ul>
        {billing.accruals.slice(0, 10).map((a) => (
          <li key={a.id}>
            Заявка {a.requestId.slice(0, 8)} · работы {a.baseWorkRub} ₽ · комиссия {a.feeRub} ₽
          </li>
        ))}
      </ul>
    </section>
  );
}

export function OverviewBlock({ account, newRequests }: { account: Account | undefined; newRequests: number }) {
  return (
    <section id="overview" className="sto-panel" aria-label="Показатели СТО">
      <h2>Показатели СТО</h2>
      <p className="sto-muted">Актуальные данные вашего автосервиса</p>
      <ContractPill status={account?.contractStatus} />
      <div className="sto-partner-figures">
        <div>
          <span>Новые заявки</span>
          <strong>{newRequests}</strong>
        </div>
        <div>
          <span>Рейтинг</span>
          <strong>{account ? Number(account.rating ?? 0).toFixed(1) : '—'}</strong>
        </div>
        <div>
          <span>Отзывы</span>
          <strong>{account?.reviewCount ?? 0}</strong>
        </div>
        <div>
          <span>Статус СТО</span>
          <strong>{statusLabel(account?.status)}</strong>
        </div>
      </div>
    </section>
  );
}

export function AnalyticsBlock({
  analytics,
  days,
  onDays,
}: {
  analytics: Analytics | undefined;
  days: number;
  onDays: (days: number) => void;
}) {
  return (
    <section id="analytics" className="sto-panel" aria-label="Аналитика">
      <h2>Аналитика</h2>
      <p className="sto-muted">Конверсия заявок, выручка и скорость ответа.</p>
      <select aria-label="Период" value={days} onChange={(e) => onDays(Number(e.target.value))}>
        {PERIODS.map((n) => (
          <option key={n} value={n}>
            {n} дней
          </option>
        ))}
      </select>
      {!analytics ? (
        <p className="sto-muted">Загружаем аналитику…</p>
      ) : (
        <>
          <div className="sto-partner-figures">
            <div>
              <span>Предложений</span>
              <strong>{analytics.offersSent}</strong>
            </div>
            <div>
              <span>Выбрали вас</span>
              <strong>{analytics.acceptedOffers}</strong>
              <small>{analytics.conversion}% конверсия</small>
            </div>
            <div>
              <span>Завершено</span>
              <strong>{analytics.completedRepairs}</strong>
            </div>
            <div>
              <span>Выручка</span>
              <strong>{formatRub(analytics.revenue)}</strong>
            </div>
            <div>
              <span>Средний чек</span>
              <strong>{formatRub(analytics.averageCheck)}</strong>
            </div>
            <div>
              <span>Средний ответ</span>
              <strong>{responseTime(analytics.avgResponseMinutes)}</strong>
            </div>
          </div>
          <h3>Динамика</h3>
          <div className="sto-partner-bars">
            {analyticsBars(analytics.series).map((bar) => (
              <div key={bar.date} className="sto-partner-bar" title={bar.title}>
                <i className="offers" style={{ height: bar.offersPx }} />
                <i className="completed" style={{ height: bar.completedPx }} />
              </div>
            ))}
          </div>
          <p className="sto-muted">Первые столбцы — предложения, вторые — завершённые ремонты</p>
          <h3>Популярные работы</h3>
          {analytics.topWorks.length === 0 ? (
            <p className="sto-muted">Пока недостаточно завершённых ремонтов.</p>
          ) : (
            <ol className="sto-partner-top">
              {analytics.topWorks.map((work, index) => (
                <li key={work.id}>
                  <span>
                    {index + 1}. {work.title}
                  </span>
                  <b>{work.count}</b>
                </li>
              ))}
            </ol>
          )}
        </>
      )}
    </section>
  );
}

export function ProfileSummary({ account }: { account: Account | undefined }) {
  return (
    <section className="sto-panel sto-partner-summary" aria-label="Карточка автосервиса">
      {account?.imagePath ? (
        <img src={photoUrl(account.imagePath, CRM_API_ORIGIN)} alt="" />
      ) : (
        <CameraIcon size={40} />
      )}
      <div>
        <h2>{account?.name || 'Автосервис'}</h2>
        <p>
          <MapPinIcon size={14} /> {account?.city}, {account?.address}
        </p>
        <span className="sto-badge">
          {account?.verified ? (
            <>
              <ShieldCheckIcon size={14} /> СТО подтверждено
            </>
          ) : (
            'Ожидает проверки СТО'
          )}
        </span>{' '}
        <span className="sto-badge">★ {Number(account?.rating ?? 0).toFixed(1)}</span>
      </div>
    </section>
  );
}

export function ContractBlock({ account }: { account: Account | undefined }) {
  const a = account ?? {};
  const field = (label: string, value: unknown) => (
    <div key={label}>
      <dt>{label}</dt>
      <dd>{typeof value === 'string' && value.trim() ? value : '—'}</dd>
    </div>
  );
  const contact = [a.contactName, a.contactPhone].filter(Boolean).join(', ');
  const bank = [a.bankName, a.bik ? `БИК ${a.bik}` : ''].filter(Boolean).join(', ');
  return (
    <section id="contract" className="sto-panel" aria-label="Договор и реквизиты">
      <h2>Договор и реквизиты</h2>
      <p className="sto-muted">Юридические данные меняются через администратора после проверки.</p>
      <ContractPill status={a.contractStatus} />
      <dl className="sto-partner-legal">
        {field('Юридическое лицо', a.legalName)}
        {field('ИНН', a.inn)}
        {field(a.entityType === 'IP' ? 'ОГРНИП' : 'ОГРН', a.ogrn)}
        {field('Контакт', contact)}
        {field('E-mail', a.contactEmail)}
        {field('Банк', bank)}
        {field('Юридический адрес', a.legalAddress)}
        {field('Расчётный счёт', a.settlementAccount)}
        {a.contractNumber ? field('Договор', `№ ${a.contractNumber}`) : null}
      </dl>
    </section>
  );
}
