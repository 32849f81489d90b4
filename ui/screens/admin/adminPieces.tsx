// Small pieces the panel's sections share: the section frame, pictures, card drafts.
import type { ReactNode } from 'react';
import { ProtectedPicture } from '../../shared/ProtectedPicture';
import { useDraft } from '../../shared/useDraft';
import { pictureSource } from './adminForms';

export function AdminSection({
  id,
  title,
  note,
  badge,
  children,
}: {
  id: string;
  title: string;
  note?: string;
  badge?: string;
  children?: ReactNode;
}) {
  return (
    <section id={id} className="dash-section" aria-labelledby={`${id}-title`}>
      <div className="dash-section-head">
        <h2 id={`${id}-title`}>{title}</h2>
        {badge !== undefined ? <span className="badge">{badge}</span> : null}
      </div>
      {note ? <p className="muted">{note}</p> : null}
      {children}
    </section>
  );
}

/** A station's or a card's picture: `/uploads/` through the relay, another address as it is. */
export function AdminPicture({
  imagePath,
  alt,
  empty,
  className,
}: {
  imagePath: string | null | undefined;
  alt: string;
  /** The text shown without a picture. */
  empty?: string;
  className?: string;
}) {
  const source = pictureSource(imagePath);
  if (!source) return empty ? <span className={`admin-no-photo ${className ?? ''}`.trim()}>{empty}</span> : null;
  if ('relayed' in source) return <ProtectedPicture path={source.relayed} alt={alt} className={className} />;
  return <img src={source.address} alt={alt} className={className} />;
}

/**
 * A card's check box that saves at once. Its value is the card's local copy: a refused save leaves
 * the box as clicked until the record reloads.
 */
export function SaveAtOnceBox({
  record,
  value,
  label,
  disabled,
  onSave,
}: {
  /** The record the box belongs to; a new one resets the box. */
  record: unknown;
  value: boolean;
  label: string;
  disabled?: boolean;
  onSave: (value: boolean) => void;
}) {
  const [shown, setShown] = useDraft(record, () => ({ value }));
  return (
    <label className="admin-check">
      <input
        type="checkbox"
        checked={shown.value}
        disabled={disabled}
        onChange={(event) => {
          setShown({ value: event.target.checked });
          onSave(event.target.checked);
        }}
      />
      {label}
    </label>
  );
}

/** A file choice limited to images; a chosen file is handed on at once. */
export function ImageChoice({ label, disabled, onChoose }: { label: string; disabled?: boolean; onChoose: (file: File) => void }) {
  return (
    <label className="admin-file">
      {label}
      <input
        type="file"
        accept="image/*"
        disabled={disabled}
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = '';
          if (file) onChoose(file);
        }}
      />
    </label>
  );
}

/** A multipart form holding the picture under `image`. */
export function imageForm(file: File): FormData {
  const form = new FormData();
  form.append('image', file);
  return form;
}

/** The two buttons of a content card: save its fields, and delete it after a confirmation. */
export function CardButtons({
  busy,
  onSave,
  question,
  onDelete,
}: {
  busy: boolean;
  onSave: () => void;
  /** The confirmation asked before deleting. */
  question: string;
  onDelete: () => void;
}) {
  return (
    <>
      <button type="button" className="primary" disabled={busy} onClick={onSave}>
        Сохранить
      </button>
      <button
        type="button"
        className="danger-lite"
        disabled={busy}
        onClick={() => {
          if (window.confirm(question)) onDelete();
        }}
      >
        Удалить
      </button>
    </>
  );
}
