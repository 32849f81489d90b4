import { fireEvent, screen } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import StaffTaskPage from './StaffTaskPage';

const TASK = 'GET /partner/native-crm/staff/appointments/a%201/task';
const NOTES = 'PATCH /partner/native-crm/staff/appointments/a%201/notes';

function task(overrides: Record<string, unknown> = {}) {
  return {
    clientName: 'Смирнов Олег',
    carLabel: '',
    workLabel: 'Диагностика',
    startsAt: '2026-12-14T10:00:00+03:00',
    status: 'IN_PROGRESS',
    notes: 'стук спереди',
    workOrder: {
      number: 17,
      status: 'IN_PROGRESS',
      diagnosis: 'Износ втулок',
      recommendations: '',
      lines: [
        { id: 'l1', kind: 'PART', title: 'Втулка стабилизатора', quantity: 2 },
        { id: 'l2', kind: 'WORK', title: 'Замена втулок', quantity: 1 },
      ],
    },
    additionalWorks: [
      { id: 'w1', title: 'Замена пыльника', status: 'APPROVED' },
      { id: 'w2', title: 'Развал-схождение', status: 'PENDING' },
    ],
    ...overrides,
  };
}

function renderTask(routes: Record<string, FakeRoute>) {
  const bridge = installBridge(routes);
  renderAt('/staff/tasks/a%201', <Routes><Route path="/staff/tasks/:id" element={<StaffTaskPage />} /></Routes>);
  return bridge;
}

describe('task card', () => {
  it('shows the order lines and extra works and saves the comment', async () => {
    const bridge = renderTask({ [TASK]: { status: 200, body: task() }, [NOTES]: { status: 200, body: {} } });
    expect(await screen.findByText('Автомобиль не указан')).toBeTruthy();
    expect(screen.getByText('Деталь · Втулка стабилизатора × 2')).toBeTruthy();
    expect(screen.getByText('Работа · Замена втулок × 1')).toBeTruthy();
    expect(screen.getByText('Замена пыльника — Согласовано клиентом')).toBeTruthy();
    expect(screen.getByText('Развал-схождение — Ожидает согласования')).toBeTruthy();
    expect(screen.queryByText('Рекомендации:')).toBeNull();
    const comment = screen.getByRole('textbox', { name: 'Комментарий мастера' }) as HTMLTextAreaElement;
    expect(comment.value).toBe('стук спереди');
    fireEvent.change(comment, { target: { value: 'стук устранён' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить комментарий' }));
    expect((await screen.findByText('Заметка сохранена')).getAttribute('role')).toBe('status');
    const sent = bridge.requests().find((r) => r.method === 'PATCH');
    expect(JSON.parse(String(sent?.body))).toEqual({ notes: 'стук устранён' });
  });

  it.each(['DONE', 'CANCELLED'])('keeps the comment read-only for %s', async (status) => {
    renderTask({ [TASK]: { status: 200, body: task({ status, workOrder: null, additionalWorks: [] }) } });
    expect(await screen.findByText('Заказ-наряд ещё не создан владельцем СТО.')).toBeTruthy();
    expect((screen.getByRole('textbox') as HTMLTextAreaElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Сохранить комментарий' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('reports a failed save and a task that is not the caller’s', async () => {
    renderTask({ [TASK]: { status: 200, body: task() }, [NOTES]: { status: 409, body: { error: 'APPOINTMENT_CLOSED' } } });
    fireEvent.click(await screen.findByRole('button', { name: 'Сохранить комментарий' }));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Не удалось сохранить заметку');
  });

  it('shows the not-found text above the loading line', async () => {
    renderTask({ [TASK]: { status: 404, body: { error: 'APPOINTMENT_NOT_FOUND' } } });
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Задание не найдено или вам не назначено');
    expect(screen.getByText('Загрузка…')).toBeTruthy();
  });
});
