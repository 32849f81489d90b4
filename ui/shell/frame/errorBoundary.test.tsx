import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Suspense } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { retryableScreen } from '../routes';
import { ErrorBoundary } from './ErrorBoundary';

function Thrower({ failure }: { failure: { current: unknown } }) {
  if (failure.current !== null) throw failure.current;
  return <p>Экран</p>;
}

describe('error boundary', () => {
  it.each([
    [new Error('Сломался список'), 'Сломался список'],
    ['text', 'Ошибка отображения страницы'],
  ])('shows %j and draws again on "Повторить"', async (thrown, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failure = { current: thrown as unknown };
    render(
      <ErrorBoundary>
        <Thrower failure={failure} />
      </ErrorBoundary>,
    );
    const block = screen.getByRole('alert');
    expect(block.tagName).toBe('MAIN');
    expect(block).toHaveClass('desktop-render-error');
    expect(block).toHaveTextContent('Не удалось открыть раздел CRM');
    expect(block).toHaveTextContent(message);
    failure.current = null;
    await userEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    expect(screen.getByText('Экран')).toBeInTheDocument();
  });

  it('"На главную" goes to #/', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    window.location.hash = '#/orders';
    const failure = { current: new Error('x') as unknown };
    render(
      <ErrorBoundary>
        <Thrower failure={failure} />
      </ErrorBoundary>,
    );
    failure.current = null;
    await userEvent.click(screen.getByRole('button', { name: 'На главную' }));
    expect(window.location.hash).toBe('#/');
    expect(screen.getByText('Экран')).toBeInTheDocument();
  });

  it('loads a screen module afresh after a failed load', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let reachable = false;
    const load = vi.fn(async () => {
      if (!reachable) throw new Error('Failed to fetch dynamically imported module');
      return { default: () => <p>Загружено</p> };
    });
    const Screen = retryableScreen(load);
    render(
      <ErrorBoundary>
        <Suspense fallback={<p>…</p>}>
          <Screen />
        </Suspense>
      </ErrorBoundary>,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to fetch dynamically imported module');
    const failedLoads = load.mock.calls.length;
    reachable = true;
    await userEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    expect(await screen.findByText('Загружено')).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(failedLoads + 1);
  });
});
