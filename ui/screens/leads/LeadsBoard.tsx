import { useState, type DragEvent } from 'react';
import { formatRub } from '../../shared/money';
import { formatMoscowDate, formatMoscowTime } from '../../shared/moscowTime';
import { CalendarDayIcon, MessageIcon, PlusIcon, UserIcon } from '../../shared/icons';
import {
  columnStats,
  dropStage,
  ownerName,
  sourceLabel,
  stageInfo,
  urgency,
  type ColumnId,
  type Lead,
  type Stage,
  type StaffMember,
} from './leadModel';

interface Props {
  visible: Lead[];
  staff: StaffMember[];
  now: number;
  busy: boolean;
  onOpen: (id: string) => void;
  onDrop: (lead: Lead, stage: Stage) => void;
  onAdd: () => void;
}

export function LeadsBoard({ visible, staff, now, busy, onOpen, onDrop, onAdd }: Props) {
  const [over, setOver] = useState<ColumnId | null>(null);

  const drop = (column: ColumnId) => (event: DragEvent) => {
    event.preventDefault();
    setOver(null);
    const id = event.dataTransfer.getData('text/plain');
    const lead = visible.find((l) => l.id === id);
    if (lead) onDrop(lead, dropStage(column));
  };

  return (
    <div className="sto-leads-reference-board">
      {columnStats(visible).map(({ column, leads, totalRub }) => (
        <section
          key={column.id}
          aria-label={column.label}
          className={`sto-leads-ref-col ${column.tone}${over === column.id ? ' drop-target' : ''}`}
          onDragOver={(event) => {
            event.preventDefault();
            event.dataTransfer.dropEffect = 'move';
            setOver(column.id);
          }}
          onDragLeave={() => setOver((current) => (current === column.id ? null : current))}
          onDrop={drop(column.id)}
        >
          <header className="sto-leads-col-head">
            <strong>{column.label}</strong>
            <span className="sto-leads-col-count">{leads.length}</span>
            <span className="sto-leads-col-sum">{totalRub === 0 ? '—' : formatRub(totalRub)}</span>
          </header>
          {leads.length === 0 ? <p className="sto-muted">Нет заявок в этом этапе</p> : null}
          {leads.map((lead) => {
            const badge = urgency(lead, now);
            const stage = stageInfo(lead.stage);
            return (
              <article
                key={lead.id}
                className="sto-leads-ref-card"
                tabIndex={0}
                draggable={!busy}
                onClick={() => onOpen(lead.id)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') onOpen(lead.id);
                }}
                onDragStart={(event) => {
                  event.dataTransfer.setData('text/plain', lead.id);
                  event.dataTransfer.effectAllowed = 'move';
                }}
              >
                <div className="sto-leads-card-top">
                  <strong>{lead.name}</strong>
                  <span>{formatMoscowTime(lead.createdAt)}</span>
                </div>
                <div>{lead.carLabel || 'Автомобиль не указан'}</div>
                <div className="sto-leads-card-subject">{lead.subject}</div>
                <div className="sto-leads-card-date">
                  <CalendarDayIcon size={14} /> {formatMoscowDate(lead.appointmentStartsAt ?? lead.createdAt)}
                </div>
                {badge ? <span className={`sto-pill sto-leads-urgency ${badge.tone}`}>{badge.label}</span> : null}
                <div className="sto-leads-card-meta">
                  <span>
                    <MessageIcon size={14} /> {sourceLabel(lead.source)}
                  </span>
                  <span>
                    <UserIcon size={14} /> {ownerName(lead, staff)}
                  </span>
                </div>
                <span className={`sto-pill sto-leads-card-state ${stage.tone}`}>{stage.label}</span>
              </article>
            );
          })}
          <button type="button" className="sto-btn sto-btn-small sto-leads-col-add" onClick={onAdd}>
            <PlusIcon size={14} /> Добавить заявку
          </button>
        </section>
      ))}
    </div>
  );
}
