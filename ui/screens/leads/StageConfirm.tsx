import { useState } from 'react';
import { CrmDialog } from '../../shared/CrmDialog';
import type { Stage } from './leadModel';

interface Props {
  stage: Stage;
  busy: boolean;
  onCancel: () => void;
  onConfirm: (reason: string) => void;
}

export function StageConfirm({ stage, busy, onCancel, onConfirm }: Props) {
  const [reason, setReason] = useState('');
  const lost = stage === 'LOST';
  const title = lost ? 'Причина отказа' : 'Закрыть заявку успешно?';
  return (
    <CrmDialog
      title={title}
      actions={
        <>
          <button type="button" className="sto-btn" onClick={onCancel}>
            Отмена
          </button>
          <button
            type="button"
            className="sto-btn sto-btn-primary"
            disabled={busy || (lost && reason.trim().length < 2)}
            onClick={() => onConfirm(reason.trim())}
          >
            Подтвердить
          </button>
        </>
      }
    >
      {lost ? (
        <>
          <p>Укажите причину, чтобы сохранить историю.</p>
          <textarea
            rows={3}
            placeholder="Причина отказа"
            autoFocus
            value={reason}
            onChange={(event) => setReason(event.target.value)}
          />
        </>
      ) : (
        <p>Это изменит этап заявки, но не закроет заказ-наряд и не создаст оплату.</p>
      )}
    </CrmDialog>
  );
}
