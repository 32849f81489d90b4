import { fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import BranchesPage from './BranchesPage';
import { attachableInto, movableInto, type Branch, type BranchStockItem } from './branchRules';

afterEach(() => vi.restoreAllMocks());

const main: Branch = { id: 'b1', name: 'Основной', primary: true, active: true, city: 'Москва', address: 'Ленина, 1', resources: 2, staff: 1, orders: 10, stockItems: 5 };
const south: Branch = { id: 'b2', name: 'Южный', primary: false, active: false, city: 'Москва', address: 'Южная, 2', resources: 0, staff: 0, orders: 0, stockItems: 0 };
const resources = [
  { id: 'r1', name: 'Пост 1', kind: 'POST', active: true, branchId: 'b1' },
  { id: 'r2', name: 'Иван', kind: 'MASTER', active: false, branchId: 'b1' },
];

function item(id: number, change: Partial<BranchStockItem> = {}): BranchStockItem {
  return { id: `i${id}`, sku: `S-${id}`, title: `Деталь ${id}`, branchId: 'b1', onHand: 0, reserved: 0, ...change };
}

describe('branch offers', () => {
  it('attaches only empty cards of other branches, the first 20 of them', () => {
    const items = [item(1, { onHand: 1 }), item(2, { reserved: 1 }), item(3, { branchId: 'b2' }), ...Array.from({ length: 25 }, (_, i) => item(10 + i))];
    const offered = attachableInto(items, 'b2');
    expect(offered).toHaveLength(20);
    expect(offered[0].id).toBe('i10');
    expect(offered.map((i) => i.id)).not.toContain('i1');
    expect(offered.map((i) => i.id)).not.toContain('i2');
    expect(offered.map((i) => i.id)).not.toContain('i3');
  });

  it('offers for moving only resources of other branches', () => {
    expect(movableInto(resources, 'b1')).toEqual([]);
    expect(movableInto(resources, 'b2').map((r) => r.id)).toEqual(['r1', 'r2']);
  });
});

function setup(extra: Record<string, unknown> = {}) {
  return installBridge({
    'GET /partner/native-crm/branches': { status: 200, body: { branches: [main, south] } },
    'GET /partner/native-crm': { status: 200, body: { resources } },
    'GET /partner/native-crm/stock': { status: 200, body: { items: [item(1)] } },
    ...(extra as object),
  });
}

describe('BranchesPage', () => {
  it('shows no switch for the primary branch; activating without a post shows the message and asks first', async () => {
    const fake = setup({ 'PATCH /partner/native-crm/branches/b2': { status: 409, body: { error: 'BRANCH_NEEDS_WORK_POST' } } });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    renderAt('/branches', <BranchesPage />);
    const primary = (await screen.findByRole('heading', { name: /Основной/ })).closest('article') as HTMLElement;
    expect(within(primary).queryByRole('button', { name: /филиал/ })).toBeNull();
    expect(within(primary).getByText('Мастер · Иван (отключён)')).toBeTruthy();
    const second = screen.getByRole('heading', { name: /Южный/ }).closest('article') as HTMLElement;
    fireEvent.click(within(second).getByRole('button', { name: 'Активировать филиал' }));
    expect(confirm).toHaveBeenCalledWith('Включить филиал после подготовки постов?');
    expect((await screen.findByRole('alert')).textContent).toBe('Сначала добавьте рабочий пост филиала.');
    const patch = fake.requests().find((r) => r.method === 'PATCH');
    expect(JSON.parse(patch?.body ?? '{}')).toEqual({ active: true });
  });

  it('adds a resource with a trimmed name per branch draft and reloads everything', async () => {
    const fake = setup({ 'POST /partner/native-crm/resources': { status: 201, body: {} } });
    renderAt('/branches', <BranchesPage />);
    const second = (await screen.findByRole('heading', { name: /Южный/ })).closest('article') as HTMLElement;
    const add = within(second).getByRole('button', { name: 'Добавить ресурс' });
    fireEvent.change(within(second).getByLabelText('Ресурс'), { target: { value: '   ' } });
    expect(add).toBeDisabled();
    fireEvent.change(within(second).getByLabelText('Ресурс'), { target: { value: '  Пост 2 ' } });
    fireEvent.change(within(second).getByLabelText('Тип'), { target: { value: 'MASTER' } });
    const primary = screen.getByRole('heading', { name: /Основной/ }).closest('article') as HTMLElement;
    expect((within(primary).getByLabelText('Ресурс') as HTMLInputElement).value).toBe('');
    fireEvent.click(add);
    expect(await screen.findByText('Изменения сохранены.')).toHaveAttribute('role', 'status');
    const post = fake.requests().find((r) => r.method === 'POST');
    expect(JSON.parse(post?.body ?? '{}')).toEqual({ name: 'Пост 2', kind: 'MASTER', branchId: 'b2' });
    expect(fake.paths().filter((p) => p === 'GET /partner/native-crm/branches')).toHaveLength(2);
  });

  it('a failed load of any of the three shows one message', async () => {
    setup({ 'GET /partner/native-crm/stock': { status: 500, body: {} } });
    renderAt('/branches', <BranchesPage />);
    expect((await screen.findByRole('alert')).textContent).toBe('Не удалось загрузить филиалы или ресурсы');
  });
});
