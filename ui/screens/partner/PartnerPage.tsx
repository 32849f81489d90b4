import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { CircleCheckIcon } from '../../shared/icons';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { ExternalCrmSection } from './ExternalCrmSection';
import { ManagerView } from './ManagerView';
import { OwnerHeader } from './OwnerHeader';
import { AnalyticsBlock, ContractBlock, FinanceBlock, OverviewBlock, ProfileSummary, type Account, type Analytics, type Billing } from './PartnerOverview';
import { MyOffers, NewRequests } from './PartnerRequests';
import { ProfileSection } from './ProfileSection';
import { PromotionsSection, type NewPromotion, type Promotion } from './PromotionsSection';
import { ReviewsSection, type Review } from './ReviewsSection';
import { ACCOUNT_FAILED, accountRefusal, decideView, isCollecting, type MarketRequest, type Me } from './partnerModel';
import { formFromAccount, priceItems, profileGate, type ProfileForm, type Service } from './profileModel';
import './partner.css';

const OFFER_COMMENT = 'Готовы принять автомобиль. Итог после осмотра.';
const OFFER_REFUSAL = 'СТО пока не допущено к этой заявке или заявка уже недоступна';
const STATUS_DONE: Record<string, string> = {
  IN_PROGRESS: 'Работа начата',
  DONE: 'Ремонт завершён, запись добавлена в сервисную книжку',
  CANCELLED: 'Заявка отменена',
};

const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

function OwnerView({ account, reloadAccount }: { account: Account; reloadAccount: () => void }) {
  const [days, setDays] = useState(30);
  const requests = useCrmQuery<MarketRequest[]>('/requests');
  const services = useCrmQuery<Service[]>('/popular-services');
  const makes = useCrmQuery<unknown[]>('/catalog/makes');
  const amenities = useCrmQuery<unknown[]>('/service-amenities');
  const savedPrices = useCrmQuery<{ subcategoryId: string; priceRub: number | null }[]>('/partner/service-prices');
  const analytics = useCrmQuery<Analytics>(`/partner/analytics?days=${days}`);
  const reviews = useCrmQuery<Review[]>('/partner/reviews');
  const promotions = useCrmQuery<Promotion[]>('/partner/promotions');
  const billing = useCrmQuery<Billing>('/partner/billing');
  const action = useCrmAction();

  // The profile form follows the account until it is edited; other saves keep the edits.
  const [form, setForm] = useState<ProfileForm>(() => formFromAccount(account));
  const [formDirty, setFormDirty] = useState(false);
  useEffect(() => {
    if (!formDirty) setForm(formFromAccount(account));
  }, [account, formDirty]);
  const [prices, setPrices] = useState<Record<string, string>>({});
  const [pricesDirty, setPricesDirty] = useState(false);
  useEffect(() => {
    if (pricesDirty || !savedPrices.data) return;
    const next: Record<string, string> = {};
    for (const p of list<{ subcategoryId: string; priceRub: number | null }>(savedPrices.data)) {
      if (p.priceRub !== null && p.priceRub !== undefined) next[p.subcategoryId] = String(p.priceRub);
    }
    setPrices(next);
  }, [savedPrices.data, pricesDirty]);

  const reloadAll = useCallback(() => {
    reloadAccount();
    requests.reload();
    services.reload();
    makes.reload();
    amenities.reload();
    savedPrices.reload();
    analytics.reload();
    reviews.reload();
    promotions.reload();
    billing.reload();
  }, [reloadAccount, requests, services, makes, amenities, savedPrices, analytics, reviews, promotions, billing]);

  const requestList = list<MarketRequest>(requests.data);
  const serviceList = list<Service>(services.data);
  const newCount = useMemo(() => requestList.filter(isCollecting).length, [requestList]);

  const sendOffer = async (requestId: string, price: string) => {
    const value = Number(price.replace(',', '.'));
    if (!price.trim() || !Number.isFinite(value) || value === 0) {
      action.setNotice('');
      action.setError('Укажите цену предложения');
      return;
    }
    const answer = await action.run(
      `/requests/${encodeURIComponent(requestId)}/offers`,
      jsonBody({ price: value, etaHours: 24, comment: OFFER_COMMENT }),
      'Предложение отправлено',
      {
        errors: { SERVICE_NOT_ACTIVE: OFFER_REFUSAL, REQUEST_NOT_AVAILABLE: OFFER_REFUSAL, OFFER_CLOSED: 'Это предложение уже закрыто' },
        refusal: (body) => {
          const code = (body as { error?: string } | null)?.error;
          if (code === 'SERVICE_NOT_ACTIVE' || code === 'REQUEST_NOT_AVAILABLE') return OFFER_REFUSAL;
          if (code === 'OFFER_CLOSED') return 'Это предложение уже закрыто';
          return 'Не удалось отправить предложение';
        },
      },
    );
    if (answer) reloadAll();
  };

  const changeStatus = async (request: MarketRequest, status: string) => {
    const body: Record<string, unknown> = { status };
    if (status === 'DONE') {
      const mileage = window.prompt('Пробег автомобиля, км (необязательно)') ?? '';
      if (mileage.trim()) body.mileage = Number(mileage.trim());
      const summary = window.prompt('Что выполнено? Можно оставить пустым — возьмём выбранные работы.') ?? '';
      if (summary.trim()) body.workSummary = summary.trim();
    }
    if (status === 'CANCELLED') {
      const reason = window.prompt('Причина отмены') ?? '';
      body.reason = reason.trim() || 'Отменено СТО';
    }
    const answer = await action.run(`/requests/${encodeURIComponent(request.id)}/status`, jsonBody(body, 'PATCH'), STATUS_DONE[status], {
      refusal: (reply) => (reply as { error?: string } | null)?.error || 'Не удалось изменить статус',
    });
    if (answer) reloadAll();
  };

  const items = () => priceItems(serviceList, form.serviceIds, prices);

  const saveProfile = async () => {
    const gate = profileGate(form);
    if (gate) {
      action.setNotice('');
      action.setError(gate);
      return;
    }
    const saved = await action.run('/partner/profile', jsonBody(form, 'PUT'), undefined, { message: 'Не удалось сохранить профиль' });
    if (!saved) return;
    const pricesSaved = await action.run('/partner/service-prices', jsonBody({ items: items() }, 'PUT'));
    if (pricesSaved) {
      action.setNotice('Профиль и стоимость работ сохранены');
    } else {
      action.setError('');
      action.setNotice('Профиль сохранён, но цены работ сохранить не удалось');
    }
    setFormDirty(false);
    setPricesDirty(false);
    reloadAll();
  };

  const savePrices = async () => {
    const saved = await action.run('/partner/service-prices', jsonBody({ items: items() }, 'PUT'), 'Стоимость работ сохранена', {
      message: 'Не удалось сохранить стоимость работ',
    });
    if (saved) {
      setPricesDirty(false);
      reloadAll();
    }
  };

  const uploadPhoto = async (file: File) => {
    const body = new FormData();
    body.append('image', file, file.name);
    const saved = await action.run('/partner/profile/image', { method: 'POST', body }, 'Фото обновлено', {
      message: 'Не удалось загрузить фото',
    });
    if (saved) reloadAll();
    return Boolean(saved);
  };

  const createPromotion = async (promotion: NewPromotion) => {
    const saved = await action.run('/partner/promotions', jsonBody(promotion), 'Акция опубликована', {
      refusal: (body) =>
        (body as { error?: string } | null)?.error === 'BAD_DATE_RANGE' ? 'Дата окончания должна быть позже начала' : 'Не удалось создать акцию',
    });
    if (saved) reloadAll();
    return Boolean(saved);
  };

  const togglePromotion = async (p: Promotion) => {
    const saved = await action.run(`/partner/promotions/${encodeURIComponent(p.id)}`, jsonBody({ active: !p.active }, 'PATCH'), p.active ? 'Акция приостановлена' : 'Акция включена');
    if (saved) reloadAll();
  };

  const editPromotion = async (p: Promotion) => {
    const title = window.prompt('Название акции', p.title);
    if (title === null) return;
    const discount = window.prompt('Скидка / условие', p.discountText ?? '');
    if (discount === null) return;
    const description = window.prompt('Описание', p.description ?? '');
    if (description === null) return;
    const saved = await action.run(
      `/partner/promotions/${encodeURIComponent(p.id)}`,
      jsonBody({ title: title.trim(), discountText: discount.trim() || null, description: description.trim() || null }, 'PATCH'),
      'Акция обновлена',
      { message: 'Не удалось изменить акцию' },
    );
    if (saved) reloadAll();
  };

  const deletePromotion = async (p: Promotion) => {
    if (!window.confirm(`Удалить акцию «${p.title}»?`)) return;
    const saved = await action.run(`/partner/promotions/${encodeURIComponent(p.id)}`, { method: 'DELETE' }, 'Акция удалена');
    if (saved) reloadAll();
  };

  const replyReview = async (r: Review) => {
    const text = window.prompt('Ответ автосервиса на отзыв', r.replyText ?? '');
    if (text === null) return;
    if (text.trim().length < 2) {
      action.setNotice('');
      action.setError('Ответ слишком короткий');
      return;
    }
    const saved = await action.run(`/partner/reviews/${encodeURIComponent(r.id)}/reply`, jsonBody({ text: text.trim() }, 'PATCH'), 'Ответ на отзыв опубликован', {
      message: 'Не удалось опубликовать ответ',
    });
    if (saved) reloadAll();
  };

  return (
    <main className="sto-partner-page">
      <OwnerHeader name={account.name} status={account.status} slug={account.slug} />
      <FinanceBlock billing={billing.data} />
      <OverviewBlock account={account} newRequests={newCount} />
      <AnalyticsBlock analytics={analytics.data} days={days} onDays={setDays} />
      <ProfileSummary account={account} />
      <ProfileSection
        form={form}
        onForm={(next) => {
          setFormDirty(true);
          setForm(next);
        }}
        prices={prices}
        onPrices={(next) => {
          setPricesDirty(true);
          setPrices(next);
        }}
        services={serviceList}
        makes={list(makes.data)}
        amenities={list(amenities.data)}
        busy={action.busy}
        onSaveProfile={() => void saveProfile()}
        onSavePrices={() => void savePrices()}
        onPhoto={uploadPhoto}
      />
      <ExternalCrmSection />
      <PromotionsSection
        promotions={list(promotions.data)}
        busy={action.busy}
        onCreate={createPromotion}
        onToggle={(p) => void togglePromotion(p)}
        onEdit={(p) => void editPromotion(p)}
        onDelete={(p) => void deletePromotion(p)}
        onInvalid={(message) => {
          action.setNotice('');
          action.setError(message);
        }}
      />
      <ReviewsSection reviews={list(reviews.data)} busy={action.busy} onReply={(r) => void replyReview(r)} />
      <ContractBlock account={account} />
      <NewRequests requests={requestList} busy={action.busy} onOffer={(id, price) => void sendOffer(id, price)} />
      <MyOffers requests={requestList} busy={action.busy} onStatus={(r, s) => void changeStatus(r, s)} />
      {action.error ? (
        <p role="alert" className="dash-notice sto-alert-danger">
          <CircleCheckIcon size={16} /> {action.error}
        </p>
      ) : null}
      {action.notice ? (
        <p role="status" className="dash-notice">
          <CircleCheckIcon size={16} /> {action.notice}
        </p>
      ) : null}
    </main>
  );
}

export default function PartnerPage() {
  const navigate = useNavigate();
  const me = useCrmQuery<Me>('/me', { fallback: 'Не удалось проверить вашу сессию', failed: 'Не удалось проверить вашу сессию' });
  const role = me.data?.role;
  const staff = useCrmQuery<{ role?: string }>(role === 'CLIENT' ? '/partner/native-crm/staff/me' : null);
  const account = useCrmQuery<Account | null>(role && role !== 'CLIENT' ? '/partner/account' : null, {
    refusal: accountRefusal,
    failed: ACCOUNT_FAILED,
  });
  const view = me.data
    ? role === 'CLIENT' && staff.loading
      ? { kind: 'loading' as const }
      : decideView(me.data, staff.data?.role ?? null, { loading: account.loading, data: account.data, error: account.error })
    : null;

  useEffect(() => {
    if (view?.kind === 'staff-redirect') navigate('/staff', { replace: true });
  }, [view?.kind, navigate]);

  if (!me.data) {
    if (me.error) {
      return (
        <main className="sto-partner-page">
          <h1>Управление СТО</h1>
          <p role="alert" className="sto-alert-danger">
            {me.error}
          </p>
          <button type="button" className="sto-btn" onClick={me.reload}>
            Повторить загрузку
          </button>
        </main>
      );
    }
    return (
      <main className="sto-partner-page">
        <p className="sto-muted">Подключаемся к кабинету автосервиса…</p>
      </main>
    );
  }
  if (!view || view.kind === 'loading' || view.kind === 'staff-redirect') {
    return (
      <main className="sto-partner-page">
        <p className="sto-muted">Загружаем профиль автосервиса…</p>
      </main>
    );
  }
  if (view.kind === 'error') {
    return (
      <main className="sto-partner-page">
        <h1>Управление СТО</h1>
        <p role="alert" className="sto-alert-danger">
          {view.message}
        </p>
        <button type="button" className="sto-btn" onClick={account.reload}>
          Повторить загрузку
        </button>
      </main>
    );
  }
  if (view.kind === 'manager') return <ManagerView />;
  return <OwnerView account={account.data as Account} reloadAccount={account.reload} />;
}
