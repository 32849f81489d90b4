import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { installBridge } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import VehiclesListPage from './VehiclesListPage';

const CUSTOMERS = [
  {
    id: 'c1',
    name: 'Попов Дмитрий',
    phone: '+79262223344',
    vehicles: [
      { id: 'v1', label: 'Toyota Camry', plate: 'Е789КМ177', vin: 'XW7BF4FK10S345678', imagePath: null },
      { id: 'v2', label: 'Lada Largus', plate: null, vin: 'XTAKS0Y5LG0456789', imagePath: null },
    ],
  },
  { id: 'c2', name: 'Без машины', phone: null, vehicles: [] },
];

function rows() {
  return within(screen.getByRole('table'))
    .getAllByRole('row')
    .slice(1)
    .map((r) => r.querySelector('b')?.textContent ?? r.textContent);
}

describe('vehicles list', () => {
  it('counts vehicles and owners and filters on screen by label, plate, owner and VIN', async () => {
    installBridge({ 'GET /partner/native-crm/customers': { status: 200, body: CUSTOMERS } });
    renderAt('/vehicles', <VehiclesListPage />);
    await screen.findByText('Toyota Camry');
    const tiles = [...document.querySelectorAll('.sto-stat-tile b')].map((b) => b.textContent);
    expect(tiles).toEqual(['2', '1']);
    expect(screen.getByText('Е789КМ177')).toHaveClass('sto-plate');
    const search = screen.getByRole('searchbox', { name: 'Поиск автомобилей' });
    const cases: [string, string[]][] = [
      ['largus', ['Lada Largus']],
      ['ПОПОВ', ['Toyota Camry', 'Lada Largus']],
      ['xtaks0y5', ['Lada Largus']],
      ['е789', ['Toyota Camry']],
      ['null', ['Автомобили не найдены. Добавьте автомобиль в карточке клиента.']],
      ['largus  попов', ['Автомобили не найдены. Добавьте автомобиль в карточке клиента.']],
    ];
    for (const [text, expected] of cases) {
      fireEvent.change(search, { target: { value: text } });
      expect(rows()).toEqual(expected);
    }
    fireEvent.change(search, { target: { value: '' } });
    expect(screen.getByRole('link', { name: 'Открыть Toyota Camry' })).toHaveAttribute('href', '/vehicles/v1');
  });

  it('shows the loading row, then the alert when the customers cannot be read', async () => {
    installBridge({ 'GET /partner/native-crm/customers': { status: 500, body: { error: 'INTERNAL' } } });
    renderAt('/vehicles', <VehiclesListPage />);
    expect(screen.getByText('Загрузка автомобилей…')).toBeInTheDocument();
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось открыть справочник автомобилей');
  });
});
