// The card's tabs: work history, recommendations, parts fitted, intake act revisions and photos.
import { useState, type ReactNode } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import {
  CameraIcon,
  ChevronRightIcon,
  ClipboardListIcon,
  DocumentIcon,
  SettingsIcon,
  WarningIcon,
} from '../../shared/icons';
import { formatRub, formatRubExact } from '../../shared/money';
import { ProtectedPicture } from '../../shared/ProtectedPicture';
import { OpenOrderLink, OrderNumberLink, StatusPill, orderHref } from '../../shared/RecordCells';
import { cardDate, isDone, stateLabel, titles } from './vehicleFormat';
import type { VehicleProfile } from './vehicleTypes';

type TabKey = 'HISTORY' | 'RECS' | 'PARTS' | 'DOCS' | 'PHOTOS';

const partsHref = (q: string) => `/stock/suppliers-api?q=${encodeURIComponent(q)}`;

function History({ profile, openRecommendations }: { profile: VehicleProfile; openRecommendations: ReactNode }) {
  const done = profile.orders.filter(isDone);
  return (
    <>
      {openRecommendations}
      <section className="sto-panel">
        <header className="sto-panel-head">
          <h3>История обслуживания</h3>
          <span className="sto-muted">{profile.orders.length} нарядов</span>
        </header>
        {profile.orders.length === 0 ? (
          <p className="sto-muted">История пока пуста</p>
        ) : (
          <ul className="sto-timeline">
            {profile.orders.slice(0, 6).map((order) => (
              <li key={order.id}>
                <CrmLink href={orderHref(order.id)}>
                  <time>{cardDate(order.startsAt)}</time>
                  <b>{order.workLabel}</b>
                  <small>{titles(order, 'WORK') || order.diagnosis || String(order.number)}</small>
                  <span>{formatRub(order.totals?.totalRub)}</span>
                  <ChevronRightIcon size={16} />
                </CrmLink>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="sto-panel sto-vehicle-done">
        <header className="sto-panel-head">
          <h3>Выполненные работы</h3>
          <span className="sto-muted">
            {done.length} нарядов · {formatRub(profile.totalClosedRub)} закрытых
          </span>
          <CrmLink href="/orders">Все работы →</CrmLink>
        </header>
        <div className="sto-table-wrap">
          <table className="sto-data-table">
            <thead>
              <tr>
                <th>№</th>
                <th>Дата</th>
                <th>Пробег</th>
                <th>Работы</th>
                <th>Описание</th>
                <th>Запчасти</th>
                <th>Сумма</th>
                <th>Статус</th>
                <th aria-label="Открыть" />
              </tr>
            </thead>
            <tbody>
              {done.length === 0 ? (
                <tr>
                  <td colSpan={9} className="sto-table-empty">
                    Выполненных работ ещё нет.
                  </td>
                </tr>
              ) : (
                done.map((order) => (
                  <tr key={order.id}>
                    <td>
                      <OrderNumberLink id={order.id}>{order.number}</OrderNumberLink>
                    </td>
                    <td>{cardDate(order.startsAt)}</td>
                    <td>{order.mileageKm != null ? `${new Intl.NumberFormat('ru-RU').format(order.mileageKm)} км` : '—'}</td>
                    <td>{order.workLabel}</td>
                    <td>{titles(order, 'WORK') || '—'}</td>
                    <td>{titles(order, 'PART') || '—'}</td>
                    <td>{formatRub(order.totals?.totalRub)}</td>
                    <td>
                      <StatusPill text={stateLabel(order.status)} tone="teal" />
                    </td>
                    <td>
                      <OpenOrderLink id={order.id} number={order.number} />
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </section>
    </>
  );
}

function Parts({ profile }: { profile: VehicleProfile }) {
  const rows = profile.orders.flatMap((order) =>
    order.lines.filter((line) => line.kind === 'PART').map((line) => ({ order, line })),
  );
  return (
    <section className="sto-panel">
      <header className="sto-panel-head">
        <h3>Установленные запчасти</h3>
        <CrmLink href="/stock/suppliers-api">Проценка →</CrmLink>
      </header>
      <div className="sto-table-wrap">
        <table className="sto-data-table">
          <thead>
            <tr>
              <th>Наименование</th>
              <th>Количество</th>
              <th>Цена</th>
              <th>Дата</th>
              <th>Наряд</th>
              <th aria-label="Подобрать" />
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={6} className="sto-table-empty">
                  Запчастей в нарядах ещё нет
                </td>
              </tr>
            ) : (
              rows.map(({ order, line }) => (
                <tr key={line.id}>
                  <td>{line.title}</td>
                  <td>{line.quantity}</td>
                  <td>{formatRubExact(line.priceRub)}</td>
                  <td>{cardDate(order.startsAt)}</td>
                  <td>
                    <OrderNumberLink id={order.id}>{order.number}</OrderNumberLink>
                  </td>
                  <td>
                    <CrmLink href={partsHref(line.title)}>Подобрать</CrmLink>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </section>
  );
}

function Documents({ profile }: { profile: VehicleProfile }) {
  return (
    <section className="sto-panel">
      <h3>Документы · {profile.documentCount}</h3>
      {profile.documentCount === 0 ? (
        <p className="sto-muted">Документов нет. Они оформляются в наряде.</p>
      ) : (
        profile.orders.flatMap((order) =>
          order.documents.map((doc) => (
            <CrmLink key={doc.id} href={orderHref(order.id)} className="sto-vehicle-doc">
              <DocumentIcon size={18} />
              <b>Акт осмотра · версия {doc.revision}</b>
              <small>
                {cardDate(doc.createdAt)} · Наряд {order.number}
              </small>
              <span>{doc.status}</span>
              <ChevronRightIcon size={16} />
            </CrmLink>
          )),
        )
      )}
    </section>
  );
}

function Photos({ profile }: { profile: VehicleProfile }) {
  return (
    <section className="sto-panel">
      <h3>Фото осмотра · {profile.photoCount}</h3>
      {profile.photoCount === 0 ? (
        <p className="sto-muted">Нет фото осмотра. Добавьте в заказ-наряде.</p>
      ) : (
        <div className="sto-vehicle-photo-grid">
          {profile.orders.flatMap((order) =>
            order.photos.map((photo) => (
              <CrmLink key={photo.id} href={orderHref(order.id)}>
                <ProtectedPicture
                  path={`/partner/native-crm/orders/${encodeURIComponent(order.id)}/photos/${encodeURIComponent(photo.id)}`}
                  alt={photo.caption || 'Фото осмотра'}
                  className="sto-vehicle-secure-thumbnail"
                  placeholderClassName="sto-vehicle-secure-placeholder"
                />
                <b>{photo.caption || 'Фото осмотра'}</b>
                <small>
                  {cardDate(photo.createdAt)} · Наряд {order.number}
                </small>
                <span>Открыть →</span>
              </CrmLink>
            )),
          )}
        </div>
      )}
      <p className="sto-muted">Оригиналы защищены авторизацией; открываются в заказ-наряде.</p>
    </section>
  );
}

interface VehicleTabsProps {
  profile: VehicleProfile;
  /** The history tab's panel of open recommendations; `showAll` switches to the recommendations tab. */
  openRecommendations: (showAll: () => void) => ReactNode;
  recommendationsTab: ReactNode;
}

export function VehicleTabs({ profile, openRecommendations, recommendationsTab }: VehicleTabsProps) {
  const [tab, setTab] = useState<TabKey>('HISTORY');
  const open = profile.openRecommendations ?? 0;
  const tabs: { key: TabKey; label: string; icon: JSX.Element; badge?: number; red?: boolean }[] = [
    { key: 'HISTORY', label: 'История работ', icon: <ClipboardListIcon size={16} /> },
    { key: 'RECS', label: 'Рекомендации', icon: <WarningIcon size={16} />, badge: open, red: true },
    { key: 'PARTS', label: 'Запчасти', icon: <SettingsIcon size={16} /> },
    { key: 'DOCS', label: 'Документы', icon: <DocumentIcon size={16} />, badge: profile.documentCount },
    { key: 'PHOTOS', label: 'Фото осмотра', icon: <CameraIcon size={16} />, badge: profile.photoCount },
  ];
  return (
    <>
      <div className="sto-tabs sto-vehicle-tabs" role="tablist">
        {tabs.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={tab === t.key}
            className={tab === t.key ? 'active' : undefined}
            onClick={() => setTab(t.key)}
          >
            {t.icon} {t.label}
            {t.badge && t.badge > 0 ? <span className={t.red ? 'sto-badge red' : 'sto-badge'}>{t.badge}</span> : null}
          </button>
        ))}
      </div>
      {tab === 'HISTORY' ? <History profile={profile} openRecommendations={openRecommendations(() => setTab('RECS'))} /> : null}
      {tab === 'RECS' ? recommendationsTab : null}
      {tab === 'PARTS' ? <Parts profile={profile} /> : null}
      {tab === 'DOCS' ? <Documents profile={profile} /> : null}
      {tab === 'PHOTOS' ? <Photos profile={profile} /> : null}
    </>
  );
}
