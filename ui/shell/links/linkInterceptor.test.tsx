import { fireEvent, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CrmLink } from '../../shared/CrmLink';
import { installBridge } from '../../test/fakeBridge';
import { currentLocation, renderAt } from '../../test/render';
import { LinkInterceptor } from './LinkInterceptor';
import { platformTexts } from '../../shared/platformTexts';

const OPEN = 'plugin:opener|open_url';
const scrolled = vi.fn();

beforeEach(() => {
  scrolled.mockReset();
  Element.prototype.scrollIntoView = scrolled;
});

function page(links: Record<string, string>) {
  const bridge = installBridge();
  renderAt(
    '/orders',
    <>
      <LinkInterceptor />
      {Object.entries(links).map(([name, href]) => (
        <a key={name} href={href}>
          {name}
        </a>
      ))}
      <section id="payments">Оплаты</section>
    </>,
  );
  return bridge;
}

describe('link clicks', () => {
  it.each([
    ['#/orders/12', '/orders/12'],
    ['/customers/5/', '/customers/5'],
    ['https://localhost:8443/vehicles/3?tab=plan', '/vehicles/3?tab=plan'],
  ])('%s opens the route in-app as a new history entry', async (href, route) => {
    const bridge = page({ link: href });
    await userEvent.click(screen.getByText('link'));
    expect(currentLocation()).toEqual({ path: route, navigation: 'PUSH' });
    expect(bridge.count(OPEN)).toBe(0);
  });

  it.each([
    ['https://example.org/page', 'https://example.org/page'],
    ['mailto:info@example.org', 'mailto:info@example.org'],
    ['tel:+79781234567', 'tel:+79781234567'],
    ['/dashboard', 'https://localhost:8443/dashboard'],
  ])('%s goes to the external handler', async (href, url) => {
    const bridge = page({ link: href });
    await userEvent.click(screen.getByText('link'));
    expect(bridge.calls.filter((c) => c.cmd === OPEN).map((c) => c.args)).toEqual([{ url }]);
    expect(currentLocation().path).toBe('/orders');
  });

  it.each(['//evil.example/x', 'javascript:alert(1)', 'file:///etc/passwd', 'data:text/html,x'])(
    '%s does nothing',
    async (href) => {
      const bridge = page({ link: href });
      const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
      screen.getByText('link').dispatchEvent(click);
      expect(click.defaultPrevented).toBe(true);
      expect(bridge.calls).toHaveLength(0);
      expect(currentLocation().path).toBe('/orders');
    },
  );

  it("leaves the page's own file downloads to the browser view and still stops other links", () => {
    const bridge = installBridge();
    const own = `blob:${window.location.origin}/6a82a8d4-9659-4f6b-b90a-ac075a90521d`;
    renderAt(
      '/finance',
      <>
        <LinkInterceptor />
        <a href={own} download="kalderovin-finance-2026-12-01-2026-12-13.csv">own</a>
        <a href="data:text/csv,a" download="a.csv">inline</a>
        <a href={own}>no attribute</a>
        <a href="blob:https://evil.example/1" download="x.csv">foreign</a>
      </>,
    );
    // Whether the interceptor cancelled the click; then cancelled here, as jsdom cannot save files.
    const clicked = (text: string) => {
      const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
      let cancelled = true; // stays when the interceptor stopped the click before it reached the link
      const note = (event: Event) => {
        cancelled = event.defaultPrevented;
        event.preventDefault();
      };
      const link = screen.getByText(text);
      link.addEventListener('click', note, { once: true });
      link.dispatchEvent(click);
      link.removeEventListener('click', note);
      return cancelled;
    };
    expect(clicked('own')).toBe(false);
    expect(clicked('inline')).toBe(false);
    expect(clicked('no attribute')).toBe(true);
    expect(clicked('foreign')).toBe(true);
    expect(bridge.calls).toHaveLength(0);
    expect(currentLocation().path).toBe('/finance');
  });

  it('scrolls "#" links to their section and leaves the route alone', async () => {
    page({ section: '#payments', missing: '#nothing', bare: '#' });
    await userEvent.click(screen.getByText('section'));
    expect(scrolled).toHaveBeenCalledTimes(1);
    expect(scrolled.mock.contexts[0]).toBe(screen.getByText('Оплаты'));
    await userEvent.click(screen.getByText('missing'));
    await userEvent.click(screen.getByText('bare'));
    expect(scrolled).toHaveBeenCalledTimes(1);
    expect(currentLocation()).toEqual({ path: '/orders', navigation: 'POP' });
  });

  it('leaves other buttons and clicks cancelled earlier alone', () => {
    const bridge = page({ link: 'https://example.org' });
    const link = screen.getByText('link');
    const middle = new MouseEvent('click', { bubbles: true, cancelable: true, button: 1 });
    link.dispatchEvent(middle);
    expect(middle.defaultPrevented).toBe(false);
    expect(bridge.calls).toHaveLength(0);
  });

  it('shows the opener failure until closed, and clears it on the next external link', async () => {
    const bridge = page({ first: 'https://example.org/a', second: 'https://example.org/b' });
    bridge.commands[OPEN] = () => {
      throw new Error('refused');
    };
    await userEvent.click(screen.getByText('first'));
    const box = await screen.findByRole('alert');
    expect(box).toHaveClass('desktop-link-error');
    expect(box).toHaveTextContent(platformTexts().openLinkFailed);
    await userEvent.click(screen.getByRole('button', { name: 'Закрыть сообщение' }));
    expect(screen.queryByRole('alert')).toBeNull();

    await userEvent.click(screen.getByText('first'));
    await screen.findByRole('alert');
    bridge.commands[OPEN] = () => null;
    await userEvent.click(screen.getByText('second'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('suppresses the context menu', () => {
    page({});
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
  });

  it('honours replace on CrmLink', async () => {
    installBridge();
    renderAt(
      '/orders',
      <>
        <LinkInterceptor />
        <CrmLink href={{ pathname: '/customers', query: { q: 'Иван', skip: undefined } }} replace>
          go
        </CrmLink>
      </>,
    );
    fireEvent.click(screen.getByText('go'));
    expect(currentLocation()).toEqual({ path: '/customers?q=%D0%98%D0%B2%D0%B0%D0%BD', navigation: 'REPLACE' });
  });
});
