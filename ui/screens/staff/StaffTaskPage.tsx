// One appointment's task card: the car and work, the work order's lines, the extra works awaiting the
// client, and the master's comment.
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { useRouteParams } from '../../shared/useRouteParams';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { useDraft } from '../../shared/useDraft';
import { formatTaskStart } from './staffModel';
import './staff.css';

interface TaskLine {
  id: string;
  kind: string;
  title: string;
  quantity: number;
}

interface StaffTask {
  clientName: string;
  carLabel: string;
  workLabel: string;
  startsAt: string;
  status: string;
  notes: string;
  workOrder: null | {
    number: number;
    status: string;
    diagnosis: string | null;
    recommendations: string | null;
    lines: TaskLine[];
  };
  additionalWorks: { id: string; title: string; status: string }[];
}

const NOT_FOUND = 'Задание не найдено или вам не назначено';
const MAX_NOTES = 1000;

function workState(status: string): string {
  if (status === 'APPROVED') return 'Согласовано клиентом';
  if (status === 'REJECTED') return 'Отклонено';
  return 'Ожидает согласования';
}

export default function StaffTaskPage() {
  const { id = '' } = useRouteParams<'id'>();
  const task = useCrmQuery<StaffTask>(`/partner/native-crm/staff/appointments/${encodeURIComponent(id)}/task`, {
    refusal: () => NOT_FOUND,
    fallback: NOT_FOUND,
  });
  const action = useCrmAction({ refusal: () => 'Не удалось сохранить заметку', fallback: 'Не удалось сохранить заметку' });
  const [draft, setDraft] = useDraft(task.data, () => ({ notes: task.data?.notes ?? '' }));
  const { notes } = draft;

  const data = task.data;
  const closed = data?.status === 'DONE' || data?.status === 'CANCELLED';
  const save = async () => {
    const answer = await action.run(
      `/partner/native-crm/staff/appointments/${encodeURIComponent(id)}/notes`,
      jsonBody({ notes }, 'PATCH'),
      'Заметка сохранена',
    );
    if (answer !== undefined) task.reload();
  };

  return (
    <main className="sto-staff sto-staff-task">
      <CrmLink href="/staff" className="sto-staff-back">
        ← Назад к заданиям
      </CrmLink>
      <CrmMessages error={action.error || task.error} notice={action.notice} />
      {!data ? (
        <p className="sto-staff-loading">Загрузка…</p>
      ) : (
        <>
          <section className="sto-staff-block">
            <strong className="sto-staff-client">{data.clientName}</strong>
            <p>{data.carLabel || 'Автомобиль не указан'}</p>
            <p>
              {data.workLabel} · {formatTaskStart(data.startsAt)}
            </p>
            <p>Статус: {data.status}</p>
          </section>
          <section className="sto-staff-block">
            {data.workOrder ? (
              <>
                <h2>Заказ-наряд № {data.workOrder.number}</h2>
                <p>Состояние: {data.workOrder.status}</p>
                {data.workOrder.diagnosis ? (
                  <p>
                    <b>Диагностика:</b> {data.workOrder.diagnosis}
                  </p>
                ) : null}
                {data.workOrder.recommendations ? (
                  <p>
                    <b>Рекомендации:</b> {data.workOrder.recommendations}
                  </p>
                ) : null}
                <h3>Работы и детали</h3>
                {data.workOrder.lines.length === 0 ? (
                  <p>Работы ещё не внесены владельцем.</p>
                ) : (
                  <ul className="sto-staff-lines">
                    {data.workOrder.lines.map((line) => (
                      <li key={line.id}>
                        {line.kind === 'PART' ? 'Деталь' : 'Работа'} · {line.title} × {line.quantity}
                      </li>
                    ))}
                  </ul>
                )}
              </>
            ) : (
              <p>Заказ-наряд ещё не создан владельцем СТО.</p>
            )}
          </section>
          {data.additionalWorks.length > 0 ? (
            <section className="sto-staff-block">
              <h2>Дополнительные работы</h2>
              <ul className="sto-staff-lines">
                {data.additionalWorks.map((work) => (
                  <li key={work.id}>
                    {work.title} — {workState(work.status)}
                  </li>
                ))}
              </ul>
              <p className="sto-staff-warning">Не выполняйте дополнительную работу до согласования клиента.</p>
            </section>
          ) : null}
          <section className="sto-staff-block">
            <h2>Комментарий мастера</h2>
            <textarea
              aria-label="Комментарий мастера"
              value={notes}
              maxLength={MAX_NOTES}
              placeholder="Что обнаружено, что нужно проверить…"
              disabled={closed}
              onChange={(event) => setDraft({ notes: event.target.value })}
            />
            <button type="button" className="sto-btn sto-btn-primary sto-staff-step" disabled={closed || action.busy} onClick={save}>
              {action.busy ? 'Сохраняем…' : 'Сохранить комментарий'}
            </button>
          </section>
        </>
      )}
    </main>
  );
}
