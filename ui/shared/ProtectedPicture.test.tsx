import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installBridge, type FakeAnswer } from '../test/fakeBridge';
import { CrmMessages } from './CrmMessages';
import { ProtectedPicture } from './ProtectedPicture';

const PHOTO = '/partner/native-crm/orders/o1/photos/p1';
const PNG: FakeAnswer = { status: 200, body: 'png-bytes', contentType: 'image/png' };

describe('ProtectedPicture', () => {
  let made: string[];
  let revoked: string[];
  beforeEach(() => {
    made = [];
    revoked = [];
    URL.createObjectURL = vi.fn(() => {
      made.push(`blob:picture-${made.length + 1}`);
      return made[made.length - 1];
    });
    URL.revokeObjectURL = vi.fn((address: string) => void revoked.push(address));
  });
  afterEach(() => {
    cleanup();
    delete (URL as { createObjectURL?: unknown }).createObjectURL;
    delete (URL as { revokeObjectURL?: unknown }).revokeObjectURL;
  });

  it.each<[string, FakeAnswer | Error]>([
    ['an answer that is no image', { status: 200, body: '<html>', contentType: 'text/html' }],
    ['a refused answer', { status: 404, body: { error: 'NOT_FOUND' } }],
    ['a relay failure', new Error('Нет связи с CRM API')],
  ])('keeps the camera placeholder for %s', async (_name, answer) => {
    const bridge = installBridge({ [`GET ${PHOTO}`]: answer });
    render(<ProtectedPicture path={PHOTO} alt="Фото автомобиля" placeholderClassName="sto-vehicle-secure-placeholder" />);
    await waitFor(() => expect(bridge.paths()).toEqual([`GET ${PHOTO}`]));
    await act(async () => undefined);
    const placeholder = screen.getByRole('img', { name: 'Фото автомобиля' });
    expect(placeholder.tagName).toBe('SPAN');
    expect(placeholder).toHaveClass('sto-picture-placeholder', 'sto-vehicle-secure-placeholder');
    expect(made).toEqual([]);
  });

  it('shows the bytes from an object address through the relay and releases it when it leaves', async () => {
    installBridge({ [`GET ${PHOTO}`]: PNG });
    const { unmount } = render(<ProtectedPicture path={PHOTO} alt="Фото автомобиля" className="sto-order-photo" />);
    await waitFor(() => expect(screen.getByRole('img', { name: 'Фото автомобиля' }).tagName).toBe('IMG'));
    expect(screen.getByRole('img', { name: 'Фото автомобиля' })).toHaveAttribute('src', 'blob:picture-1');
    expect(screen.getByRole('img', { name: 'Фото автомобиля' })).toHaveClass('sto-order-photo');
    unmount();
    expect(revoked).toEqual(['blob:picture-1']);
  });

  it('drops an answer that comes after the picture left, and never shows the old picture for a new path', async () => {
    const late = deferred<FakeAnswer>();
    installBridge({ [`GET ${PHOTO}`]: () => late.promise, 'GET /second': PNG });
    const { rerender, unmount } = render(<ProtectedPicture path={PHOTO} alt="Фото" />);
    rerender(<ProtectedPicture path="/second" alt="Фото" />);
    await waitFor(() => expect(screen.getByRole('img', { name: 'Фото' })).toHaveAttribute('src', 'blob:picture-1'));
    await act(async () => late.resolve(PNG));
    expect(made).toEqual(['blob:picture-1']);
    unmount();
    expect(revoked).toEqual(['blob:picture-1']);
  });

  it('opens the full picture inside the app and closes it again', async () => {
    installBridge({ [`GET ${PHOTO}`]: PNG });
    render(<ProtectedPicture path={PHOTO} alt="Фото неисправности: Наконечник" opens caption={<span>Открыть фото неисправности</span>} />);
    const open = screen.getByRole('button', { name: /Открыть фото неисправности/ });
    expect(open).toBeDisabled();
    await waitFor(() => expect(open).toBeEnabled());
    fireEvent.click(open);
    const dialog = screen.getByRole('dialog', { name: 'Фото неисправности: Наконечник' });
    expect(dialog.querySelector('img.sto-picture-full')).toHaveAttribute('src', 'blob:picture-1');
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('CrmMessages', () => {
  it('draws the error and confirmation lines with the shared classes and a named close button', () => {
    const dismiss = vi.fn();
    render(<CrmMessages error="Ошибка сохранения" notice="Изменения сохранены" onDismissError={dismiss} dismissLabel="Закрыть" />);
    expect(screen.getByRole('alert')).toHaveClass('sto-alert-danger');
    expect(screen.getByRole('alert')).toHaveTextContent('Ошибка сохранения');
    expect(screen.getByRole('status')).toHaveClass('sto-alert-info');
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(dismiss).toHaveBeenCalledOnce();
  });

  it('draws nothing without texts', () => {
    const { container } = render(<CrmMessages error="" />);
    expect(container).toBeEmptyDOMElement();
  });
});
