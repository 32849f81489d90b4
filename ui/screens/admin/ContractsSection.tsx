// New stations' contract applications: legal and bank details, and the review decision.
import type { ReactNode } from 'react';
import { WEEK_DAYS } from '../../shared/weekDays';
import { contractBody } from './adminForms';
import { AdminPicture, AdminSection } from './adminPieces';
import type { ContractApplication, WorkDay } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';


const coordinate = (value: unknown) => (Number.isFinite(Number(value ?? 0)) ? Number(value ?? 0) : 0).toFixed(6);

/** "Пн: 09:00–18:00" per day of the schedule, "выходной" for a day off. */
export function scheduleLines(schedule: Record<string, WorkDay> | null | undefined): string[] {
  if (!schedule || typeof schedule !== 'object') return [];
  return WEEK_DAYS.filter(([key]) => schedule[key]).map(([key, label]) => {
    const day = schedule[key];
    return `${label}: ${day.enabled ? `${day.from ?? ''}–${day.to ?? ''}` : 'выходной'}`;
  });
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <>
      <dt>{label}</dt>
      <dd>{children}</dd>
    </>
  );
}

function Tags({ values }: { values: string[] }) {
  return (
    <span className="admin-tags">
      {values.map((value, index) => (
        <span key={`${value}-${index}`} className="admin-chip">
          {value}
        </span>
      ))}
    </span>
  );
}

function ContractCard({ application, panel }: { application: ContractApplication; panel: AdminPanel }) {
  const a = application;
  const sole = a.entityType === 'IP';
  const titleOf = (id: string) => panel.popular.find((service) => service.id === id)?.title ?? id;
  const makeOf = (slug: string) => panel.makes.find((make) => make.slug === slug)?.name ?? slug;
  const amenityOf = (key: string) => panel.amenities.find((amenity) => amenity.key === key)?.title ?? key;
  const status = a.contractStatus ?? '';

  const decide = (contractStatus: string) => {
    let number = '';
    if (contractStatus === 'SIGNED') {
      const answer = window.prompt('Номер договора');
      if (answer === null) return;
      number = answer;
    }
    void panel.change({
      path: `/admin/partner-contracts/${encodeURIComponent(a.id)}`,
      method: 'PATCH',
      body: contractBody(contractStatus, number),
      success: 'Статус договора обновлён',
      failure: 'Не удалось обновить договор',
    });
  };

  return (
    <article className="admin-card admin-contract">
      <div className="admin-card-head">
        <div>
          <b>{a.serviceName || a.legalName || ''}</b>
          <div className="muted">
            {a.city || '—'} · {a.address || '—'}
          </div>
        </div>
        <span className={`contract-status status-${status.toLowerCase()}`}>{status}</span>
      </div>
      <dl className="admin-details">
        <Field label="Юр. лицо">
          {sole ? 'ИП' : 'ООО'} · {a.legalName ?? ''}
        </Field>
        <Field label="ИНН">{a.inn ?? ''}</Field>
        <Field label={sole ? 'ОГРНИП' : 'ОГРН'}>{a.ogrn ?? ''}</Field>
        {a.kpp ? <Field label="КПП">{a.kpp}</Field> : null}
        <Field label="Юридический адрес">{a.legalAddress ?? ''}</Field>
        <Field label="Адрес СТО и координаты">
          {[a.city, a.address].filter(Boolean).join(', ')} · {coordinate(a.lat)}, {coordinate(a.lng)}
        </Field>
        <Field label="Контакт">
          {a.contactName ?? ''} · {a.contactPhone ?? ''}
        </Field>
        <Field label="E-mail">{a.contactEmail ?? ''}</Field>
        <Field label="Банк">
          {a.bankName ?? ''} · БИК {a.bik ?? ''}
        </Field>
        <Field label="Расчётный счёт">
          {a.settlementAccount ?? ''}
          {a.correspondentAccount ? ` · Корр. счёт ${a.correspondentAccount}` : ''}
        </Field>
        {a.imagePath ? (
          <Field label="Фото СТО">
            <AdminPicture imagePath={a.imagePath} alt={a.serviceName || a.legalName || 'Фото СТО'} className="admin-contract-photo" />
          </Field>
        ) : null}
        <Field label="Услуги">
          <Tags values={(a.serviceIds ?? []).map(titleOf)} />
        </Field>
        <Field label="Обслуживаемые марки">
          <Tags values={(a.makeSlugs ?? []).map(makeOf)} />
        </Field>
        <Field label="Удобства">
          <Tags values={(a.amenityKeys ?? []).map(amenityOf)} />
        </Field>
        <Field label="Расписание">
          <Tags values={scheduleLines(a.workSchedule)} />
        </Field>
        {a.contractNumber ? <Field label="Договор">№ {a.contractNumber}</Field> : null}
      </dl>
      <div className="admin-row">
        <button type="button" className="primary" disabled={panel.busy} onClick={() => decide('APPROVED')}>
          Проверено
        </button>
        <button type="button" disabled={panel.busy} onClick={() => decide('SIGNED')}>
          Договор подписан
        </button>
        <button type="button" className="danger-lite" disabled={panel.busy} onClick={() => decide('REJECTED')}>
          Отклонить
        </button>
      </div>
    </article>
  );
}

export function ContractsSection({ panel }: { panel: AdminPanel }) {
  const pending = panel.contracts.filter((application) => application.contractStatus === 'PENDING').length;
  return (
    <AdminSection
      id="partner-contracts"
      title="Договоры автосервисов"
      note="Юридические и банковские реквизиты новых СТО."
      badge={`${pending} ожидают проверки`}
    >
      {panel.contracts.length === 0 ? <p className="muted">Новых заявок на договор пока нет.</p> : null}
      {panel.contracts.map((application) => (
        <ContractCard key={application.id} application={application} panel={panel} />
      ))}
    </AdminSection>
  );
}
