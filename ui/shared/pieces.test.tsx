import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { CrmCarPhoto, carPhotoAddress } from './CrmCarPhoto';
import { CrmClientAvatar, initials } from './CrmClientAvatar';
import { CrmLink, linkTarget } from './CrmLink';
import { SearchIcon } from './icons';
import { useRouteParams } from './useRouteParams';

// Build constants in tests: every origin https://localhost:8443, car image host img.autolisting.ru.
describe('vehicle photo address', () => {
  it.each([
    [undefined, null],
    ['   ', null],
    ['  /catalog/cars/bmw/x5.jpg  ', 'https://localhost:8443/catalog/cars/bmw/x5.jpg'],
    ['https://localhost:8443/media/a.jpg', 'https://localhost:8443/media/a.jpg'],
    ['HTTPS://WWW.localhost:8443/a.jpg', 'HTTPS://WWW.localhost:8443/a.jpg'],
    ['https://img.autolisting.ru/photo/1.jpg', 'https://img.autolisting.ru/photo/1.jpg'],
    ['https://img.autolisting.ru.evil.example/1.jpg', null],
    ['https://evil.example/1.jpg', null],
    ['http://localhost:8443/a.jpg', null],
    ['/uploads/cars/1.jpg', null],
    ['catalog/cars/x.jpg', null],
  ])('%j → %j', (path, address) => {
    expect(carPhotoAddress(path)).toBe(address);
  });
});

describe('CrmCarPhoto', () => {
  it('shows the photo, then the placeholder when it fails, and tries a new address afresh', () => {
    const { container, rerender } = render(
      <CrmCarPhoto imagePath="/catalog/cars/a.jpg" alt="Kia Rio" variant="compact" className="x" />,
    );
    const box = container.querySelector('.sto-car-photo') as HTMLElement;
    expect(box).toHaveAttribute('role', 'img');
    expect(box).toHaveAttribute('aria-label', 'Kia Rio');
    expect(box).toHaveClass('sto-car-photo', 'sto-car-photo-compact', 'has-photo', 'x');
    const image = box.querySelector('img');
    expect(image).toHaveAttribute('referrerpolicy', 'no-referrer');
    expect(image).toHaveAttribute('loading', 'lazy');
    fireEvent.error(image as HTMLImageElement);
    const placeholder = screen.getByRole('img', { name: 'Нет фото: Kia Rio' });
    expect(placeholder).toHaveClass('is-placeholder');
    expect(placeholder.querySelector('svg')).toHaveAttribute('width', '20');
    expect(placeholder.querySelector('svg')).toHaveAttribute('aria-hidden', 'true');
    rerender(<CrmCarPhoto imagePath="/catalog/cars/b.jpg" alt="Kia Rio" variant="compact" />);
    expect(container.querySelector('.sto-car-photo')).toHaveClass('has-photo');
    expect(container.querySelector('img')).toHaveAttribute('src', 'https://localhost:8443/catalog/cars/b.jpg');
  });

  it('shows the placeholder for a host outside the allow-list', () => {
    render(<CrmCarPhoto imagePath="https://evil.example/a.jpg" alt="Lada Vesta" />);
    const box = screen.getByRole('img', { name: 'Нет фото: Lada Vesta' });
    expect(box).toHaveClass('sto-car-photo-list', 'is-placeholder');
    expect(box.querySelector('svg')).toHaveAttribute('width', '30');
  });
});

describe('CrmClientAvatar', () => {
  it.each([
    ['Иван Петрович Сидоров', 'ИП'],
    ['  анна   ', 'А'],
    ['', '?'],
    ['ООО "Ромашка"', 'О"'],
  ])('%j has the initials %j', (name, letters) => {
    expect(initials(name)).toBe(letters);
  });

  it('shows an uploaded picture from the CRM API origin and the initials when it fails', () => {
    render(<CrmClientAvatar name="Иван Сидоров" avatarPath="/uploads/a.png" size={40} />);
    const image = screen.getByAltText('Фото клиента Иван Сидоров');
    expect(image).toHaveAttribute('src', 'https://localhost:8443/uploads/a.png');
    const box = image.parentElement as HTMLElement;
    expect(box).toHaveStyle({ width: '40px', height: '40px', borderRadius: '20px' });
    fireEvent.error(image);
    expect(box).toHaveTextContent('ИС');
  });

  it('ignores a picture outside /uploads/', () => {
    render(<CrmClientAvatar name="Иван Сидоров" avatarPath="https://evil.example/a.png" />);
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.getByText('ИС')).toHaveStyle({ width: '46px' });
  });
});

describe('CrmLink', () => {
  it.each([
    ['/orders/5', '/orders/5'],
    [{ pathname: '/customers', query: { q: 'a b', page: 2, skip: undefined }, hash: '#cars' }, '/customers?q=a+b&page=2#cars'],
    [{ query: { vehicleId: 7 } }, '/?vehicleId=7'],
    [{}, '/'],
  ])('%j targets %j', (href, target) => {
    expect(linkTarget(href)).toBe(target);
  });

  it.each(['tel:+79781234567', 'MAILTO:a@b.ru', 'https://example.org/x', 'Http://example.org'])(
    '%s becomes a plain anchor',
    (href) => {
      render(
        <MemoryRouter>
          <CrmLink href={href} target="_blank" prefetch={false}>
            x
          </CrmLink>
        </MemoryRouter>,
      );
      const anchor = screen.getByRole('link', { name: 'x' });
      expect(anchor).toHaveAttribute('href', href);
      expect(anchor).toHaveAttribute('target', '_blank');
      expect(anchor).not.toHaveAttribute('prefetch');
    },
  );
});

describe('useRouteParams', () => {
  function Card() {
    const { id } = useRouteParams<'id'>();
    return <p>заказ {id}</p>;
  }
  it('reads the id of the current route', () => {
    render(
      <MemoryRouter initialEntries={['/orders/15']}>
        <Routes>
          <Route path="/orders/:id" element={<Card />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.getByText('заказ 15')).toBeInTheDocument();
  });
});

describe('icons', () => {
  it('are hidden from assistive technology unless labelled', () => {
    render(
      <>
        <SearchIcon data-testid="plain" />
        <SearchIcon data-testid="named" aria-label="Поиск" size={18} strokeWidth={1.5} />
      </>,
    );
    expect(screen.getByTestId('plain')).toHaveAttribute('aria-hidden', 'true');
    expect(screen.getByTestId('plain')).toHaveAttribute('width', '24');
    const named = screen.getByTestId('named');
    expect(named).not.toHaveAttribute('aria-hidden');
    expect(named).toHaveAttribute('width', '18');
    expect(named).toHaveAttribute('stroke-width', '1.5');
  });
});
