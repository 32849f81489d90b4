import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { formatRub } from '../../shared/money';
import { CircleCheckIcon } from '../../shared/icons';
import { ProtectedPicture } from '../../shared/ProtectedPicture';
import type { AdditionalWork, WorkOrder } from './types';

const WORK_STATUS: Record<string, [string, string]> = {
  APPROVED: ['Согласовано', 'green'],
  REJECTED: ['Отклонено', 'red'],
};
const PENDING: [string, string] = ['Ожидает клиента', 'amber'];

export function extraWorkStatus(status: string): [string, string] {
  return WORK_STATUS[status] ?? PENDING;
}

const extraWorkPhotoPath = (work: AdditionalWork) => `/additional-works/${encodeURIComponent(work.id)}/photo`;

/** Approved extra works that no line carries yet. */
export function unsyncedApproved(order: WorkOrder): AdditionalWork[] {
  const carried = new Set((order.lines ?? []).map((line) => line.sourceAdditionalWorkId).filter(Boolean));
  return (order.additionalWorks ?? []).filter((work) => work.status === 'APPROVED' && !carried.has(work.id));
}

export function ExtraWorks({
  order,
  locked,
  busy,
  onSync,
  onPropose,
}: {
  order: WorkOrder;
  locked: boolean;
  busy: boolean;
  onSync: () => void;
  onPropose: (form: FormData) => Promise<boolean>;
}) {
  const [title, setTitle] = useState('');
  const [price, setPrice] = useState('');
  const [comment, setComment] = useState('');
  const [photo, setPhoto] = useState<File | null>(null);
  const [fileKey, setFileKey] = useState(0);
  const works = order.additionalWorks ?? [];
  const requestId = order.requestId ?? '';
  const priceNumber = Number(price);

  const propose = async () => {
    const form = new FormData();
    form.append('title', title.trim());
    form.append('priceRub', String(priceNumber));
    if (comment.trim()) form.append('comment', comment.trim());
    if (photo) form.append('photo', photo);
    if (await onPropose(form)) {
      setTitle('');
      setPrice('');
      setComment('');
      setPhoto(null);
      setFileKey((k) => k + 1);
    }
  };

  return (
    <section className="sto-panel">
      <h2>
        <CircleCheckIcon size={20} /> Согласование дополнительных работ с клиентом
      </h2>
      <p>
        Предложение придёт клиенту в заявку КАЛДЕРОВИН. После его согласия работа автоматически добавится в наряд (без
        повторного нажатия).
      </p>
      <p>
        Статус заявки: <strong>{order.requestStatus || '—'}</strong> ·{' '}
        <CrmLink href={`/requests/${encodeURIComponent(requestId)}`}>Открыть заявку →</CrmLink>
      </p>
      {works.length === 0 ? (
        <p>Предложений пока нет.</p>
      ) : (
        <ul className="sto-extra-works">
          {works.map((work) => {
            const [label, tone] = extraWorkStatus(work.status);
            const photoPath = extraWorkPhotoPath(work);
            return (
              <li key={work.id}>
                <strong>{work.title}</strong> · {formatRub(work.priceRub)} <span className={`sto-tone ${tone}`}>{label}</span>
                {work.comment ? <small className="sto-block">{work.comment}</small> : null}
                {work.photoFileName ? (
                  <span className="sto-block">
                    <ProtectedPicture
                      path={photoPath}
                      alt={`Фото неисправности: ${work.title}`}
                      width={190}
                      opens
                      caption={<span>Открыть фото неисправности</span>}
                    />
                  </span>
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
      {!locked && unsyncedApproved(order).length > 0 ? (
        <button type="button" className="sto-btn" disabled={busy} onClick={onSync}>
          Синхронизировать ранее согласованные работы
        </button>
      ) : null}
      {works.some((work) => work.status === 'PENDING') ? (
        <p className="sto-tone amber">
          До решения клиента не начинайте дополнительные работы. Закрытие наряда с ожидающими решениями заблокировано.
        </p>
      ) : null}
      {!locked && order.requestStatus === 'IN_PROGRESS' ? (
        <div className="sto-line-form">
          <input aria-label="Дополнительная работа" placeholder="Дополнительная работа" value={title} onChange={(e) => setTitle(e.target.value)} />
          <input aria-label="Стоимость" type="number" min={1} placeholder="Стоимость ₽" value={price} onChange={(e) => setPrice(e.target.value)} />
          <input aria-label="Причина" placeholder="Причина / пояснение" value={comment} onChange={(e) => setComment(e.target.value)} />
          <label className="sto-field">
            Фото неисправности (до 6 МБ)
            <input key={fileKey} type="file" accept="image/jpeg,image/png,image/webp" onChange={(e) => setPhoto(e.target.files?.[0] ?? null)} />
          </label>
          <button
            type="button"
            className="sto-btn sto-btn-primary"
            disabled={busy || title.trim().length < 2 || !(priceNumber > 0)}
            onClick={propose}
          >
            Отправить на согласование
          </button>
        </div>
      ) : null}
      <small className="sto-muted sto-block">
        Согласованные работы добавляются автоматически. Кнопка синхронизации нужна только для старых заявок. Финальная цена
        отражает строки наряда и скидки.
      </small>
    </section>
  );
}
