// /vehicles/:id: one vehicle's profile — identity and specifications, owner, warranty, work history,
// parts, intake documents and photos, with shortcuts to book it, open a work order and find parts.
import './vehicles.css';
import { useCallback, useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import {
  ArrowLeftIcon,
  CalendarIcon,
  ClipboardIcon,
  DotsIcon,
  PencilIcon,
  SettingsIcon,
  UserIcon,
} from '../../shared/icons';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { CrmMessages } from '../../shared/CrmMessages';
import { useRouteParams } from '../../shared/useRouteParams';
import { MaintenanceDialog, RecommendationDialog } from './PlanDialogs';
import { OpenRecommendations, RecommendationsTab } from './RecommendationPanels';
import { MaintenanceCards, MaintenanceList, NextService } from './ServicePlanPanels';
import { PLAN_ERRORS } from './servicePlan';
import { SpecsDialog, type SpecsBody } from './SpecsDialog';
import { stateLabel } from './vehicleFormat';
import { VehicleHero } from './VehicleHero';
import { VehicleTabs } from './VehicleTabs';
import type { VehicleProfile } from './vehicleTypes';

function useVehicleProfile(id: string) {
  const path = `/partner/native-crm/vehicles/${encodeURIComponent(id)}/profile`;
  const query = useCrmQuery<VehicleProfile>(path);
  const action = useCrmAction({ fallback: 'Не удалось сохранить', failed: 'Ошибка сохранения', errors: PLAN_ERRORS });
  const { run, setNotice } = action;
  const { reload } = query;
  /** Sends one change, shows the confirmation and reloads; tells whether it succeeded. */
  const save = useCallback(
    async (target: string, method: string, body: unknown) => {
      if ((await run(target, jsonBody(body, method), 'Изменения сохранены')) === undefined) return false;
      reload();
      return true;
    },
    [reload, run],
  );
  return {
    profile: query.data ?? null,
    loadError: query.error ? 'Не удалось открыть автомобиль вашего СТО' : '',
    busy: action.busy,
    error: action.error,
    notice: action.notice,
    setError: action.setError,
    setNotice,
    save,
    path,
  };
}

export default function VehicleCardPage() {
  const { id = '' } = useRouteParams<'id'>();
  const card = useVehicleProfile(id);
  const [editing, setEditing] = useState(false);
  const [menu, setMenu] = useState(false);
  const [planDialog, setPlanDialog] = useState<'SERVICE' | 'RECOMMENDATION' | null>(null);
  const { profile } = card;

  if (!profile) {
    return (
      <main className="sto-vehicle-card sto-page">
        <CrmLink href="/vehicles">← Автомобили</CrmLink>
        {card.loadError ? (
          <CrmMessages error={card.loadError || 'Машина не найдена'} />
        ) : (
          <p className="sto-muted">Загружаем автомобиль…</p>
        )}
      </main>
    );
  }
  const { vehicle } = profile;
  const owner = vehicle.customer;
  const ownerHref = owner ? `/customers/${encodeURIComponent(owner.id)}` : '/customers';
  const encoded = encodeURIComponent(vehicle.id);

  const base = `/partner/native-crm/vehicles/${encoded}`;
  const maintenance = profile.maintenance ?? [];
  const recommendations = profile.recommendations ?? [];
  const planInvalid = (text: string) => card.setError(text);

  async function saveSpecs(body: SpecsBody) {
    if (await card.save(card.path, 'PATCH', body)) setEditing(false);
  }

  return (
    <main className="sto-vehicle-card sto-page">
      <header className="sto-vehicle-top">
        <CrmLink href="/vehicles" aria-label="Назад">
          <ArrowLeftIcon size={18} />
        </CrmLink>
        <div>
          <h1>
            {vehicle.plate ? `${vehicle.label} — ${vehicle.plate}` : vehicle.label}{' '}
            <span className={`sto-vehicle-state${profile.status === 'IN_PROGRESS' ? ' live' : ''}`}>
              {stateLabel(profile.status)}
            </span>
          </h1>
          <p>
            Клиент: {owner ? <CrmLink href={ownerHref}>{owner.name}</CrmLink> : null} ·{' '}
            {owner?.marketplaceUserId ? 'Аккаунт приложения связан' : 'Клиент СТО'}
          </p>
        </div>
        <div className="sto-page-actions sto-menu-anchor">
          <CrmLink href={`/partner/calendar?vehicleId=${encoded}`} className="sto-btn">
            <CalendarIcon size={16} /> Записать
          </CrmLink>
          <CrmLink href={`/orders?vehicleId=${encoded}`} className="sto-btn sto-btn-green">
            <ClipboardIcon size={16} /> Создать заказ-наряд
          </CrmLink>
          <CrmLink
            href={`/stock/suppliers-api?q=${encodeURIComponent(vehicle.vin || vehicle.label)}`}
            className="sto-btn"
          >
            <SettingsIcon size={16} /> Подобрать запчасть
          </CrmLink>
          <button type="button" className="sto-btn sto-btn-icon" aria-label="Действия" aria-expanded={menu} onClick={() => setMenu((open) => !open)}>
            <DotsIcon size={18} />
          </button>
          {menu ? (
            <div className="sto-menu sto-action-menu" role="menu">
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setMenu(false);
                  setEditing(true);
                }}
              >
                <PencilIcon size={14} /> Редактировать
              </button>
              <CrmLink href={ownerHref} role="menuitem">
                <UserIcon size={14} /> Владелец
              </CrmLink>
            </div>
          ) : null}
        </div>
      </header>
      <CrmLink href="/vehicles">← Автомобили</CrmLink>
      <CrmMessages
        error={card.error}
        notice={card.notice}
        onDismissError={() => card.setError('')}
        dismissLabel="Закрыть"
      />
      <VehicleHero vehicle={vehicle} now={Date.now()} onEdit={() => setEditing(true)} />
      <div className="sto-vehicle-plan-row">
        <NextService items={maintenance} onAdd={() => setPlanDialog('SERVICE')} />
        <MaintenanceCards items={maintenance} />
      </div>
      <MaintenanceList
        items={maintenance}
        busy={card.busy}
        onAdd={() => setPlanDialog('SERVICE')}
        onSwitchOff={(item) => void card.save(`${base}/maintenance/${encodeURIComponent(item.id)}`, 'PATCH', { active: false })}
      />
      <VehicleTabs
        profile={profile}
        openRecommendations={(showAll) => <OpenRecommendations list={recommendations} onShowAll={showAll} />}
        recommendationsTab={
          <RecommendationsTab
            list={recommendations}
            busy={card.busy}
            onAdd={() => setPlanDialog('RECOMMENDATION')}
            onClose={(rec, status) => void card.save(`${base}/recommendations/${encodeURIComponent(rec.id)}`, 'PATCH', { status })}
          />
        }
      />
      <MaintenanceDialog
        open={planDialog === 'SERVICE'}
        busy={card.busy}
        onClose={() => setPlanDialog(null)}
        onInvalid={planInvalid}
        onSave={(body) => card.save(`${base}/maintenance`, 'POST', body)}
      />
      <RecommendationDialog
        open={planDialog === 'RECOMMENDATION'}
        busy={card.busy}
        onClose={() => setPlanDialog(null)}
        onInvalid={planInvalid}
        onSave={(body) => card.save(`${base}/recommendations`, 'POST', body)}
      />
      {editing ? (
        <SpecsDialog vehicle={vehicle} busy={card.busy} onSave={(body) => void saveSpecs(body)} onClose={() => setEditing(false)} />
      ) : null}
    </main>
  );
}
