import { useState } from 'react';
import { CameraIcon } from '../../shared/icons';
import { ProtectedPicture } from '../../shared/ProtectedPicture';
import type { WorkOrder } from './types';

export function OrderPhotos({
  order,
  locked,
  busy,
  onUpload,
}: {
  order: WorkOrder;
  locked: boolean;
  busy: boolean;
  onUpload: (form: FormData) => Promise<boolean>;
}) {
  const [file, setFile] = useState<File | null>(null);
  const [caption, setCaption] = useState('');
  const [fileKey, setFileKey] = useState(0);
  const upload = async () => {
    if (!file) return;
    const form = new FormData();
    form.append('photo', file);
    form.append('caption', caption);
    if (await onUpload(form)) {
      setFile(null);
      setCaption('');
      setFileKey((k) => k + 1);
    }
  };
  return (
    <section className="sto-panel" id="sto-order-photos">
      <h2>
        <CameraIcon size={20} /> Фото при приёмке
      </h2>
      <small className="sto-muted">
        До 12 фото JPEG, PNG или WebP по 8 МБ. Исходные фото доступны только СТО; снимки, отправленные в акте, доступны
        также подтверждённому клиенту.
      </small>
      <div className="sto-photo-grid">
        {(order.photos ?? []).map((photo) => (
          <figure key={photo.id}>
            <ProtectedPicture
              className="sto-order-photo"
              placeholderClassName="sto-order-photo"
              opens
              path={`/partner/native-crm/orders/${encodeURIComponent(order.id)}/photos/${encodeURIComponent(photo.id)}`}
              alt={photo.caption || 'Фото автомобиля'}
            />
            <figcaption>{photo.caption}</figcaption>
          </figure>
        ))}
      </div>
      {!locked ? (
        <div className="sto-line-form">
          <input
            key={fileKey}
            aria-label="Файл фото"
            type="file"
            accept="image/jpeg,image/png,image/webp"
            onChange={(e) => setFile(e.target.files?.[0] ?? null)}
          />
          <input aria-label="Описание фото" placeholder="Описание фото" value={caption} onChange={(e) => setCaption(e.target.value)} />
          <button type="button" className="sto-btn sto-btn-primary" disabled={!file || busy} onClick={upload}>
            <CameraIcon size={18} /> Добавить фото
          </button>
        </div>
      ) : null}
    </section>
  );
}
