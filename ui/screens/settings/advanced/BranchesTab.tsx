// Branches with their posts and masters: the list, a new branch, switching a post or master, a new one.
import { useState } from 'react';
import { jsonBody, type CrmAction } from '../../../shared/useCrm';
import { branchFormReady } from './schedule';
import type { Branch, SettingsSnapshot } from './settingsTypes';

interface Props {
  snapshot: SettingsSnapshot;
  branches: Branch[];
  action: CrmAction;
  reload: () => void;
}

export function BranchesTab({ snapshot, branches, action, reload }: Props) {
  const [branch, setBranch] = useState({ name: '', city: '', address: '' });
  const [resource, setResource] = useState({ name: '', kind: 'POST', branchId: '' });
  const resources = snapshot.resources ?? [];

  const addBranch = async () => {
    const body = { name: branch.name.trim(), city: branch.city.trim(), address: branch.address.trim() };
    const saved = await action.run('/partner/native-crm/branches', jsonBody(body), 'Филиал создан. Для включения назначьте рабочий пост.', {
      fallback: 'Не удалось создать филиал',
    });
    if (saved === undefined) return;
    setBranch({ name: '', city: '', address: '' });
    reload();
  };
  const switchResource = async (id: string, active: boolean) => {
    const saved = await action.run(`/partner/native-crm/resources/${encodeURIComponent(id)}`, jsonBody({ active }, 'PATCH'), 'Ресурс обновлён', {
      fallback: 'Не удалось обновить',
    });
    if (saved !== undefined) reload();
  };
  const addResource = async () => {
    const body: Record<string, string> = { name: resource.name.trim(), kind: resource.kind };
    if (resource.branchId) body.branchId = resource.branchId;
    const saved = await action.run('/partner/native-crm/resources', jsonBody(body), 'Пост или мастер добавлен', {
      fallback: 'Не удалось создать ресурс',
    });
    if (saved === undefined) return;
    setResource((current) => ({ ...current, name: '' }));
    reload();
  };

  return (
    <div className="sto-adv-tab">
      <h3>Филиалы</h3>
      <table className="sto-data-table">
        <thead>
          <tr>
            <th>Филиал</th>
            <th>Адрес</th>
            <th>Постов и мастеров</th>
            <th>Статус</th>
          </tr>
        </thead>
        <tbody>
          {branches.length === 0 ? (
            <tr>
              <td colSpan={4} className="sto-table-empty">Филиалы отсутствуют</td>
            </tr>
          ) : (
            branches.map((b) => (
              <tr key={b.id}>
                <td>{b.primary ?? b.isMain ? `${b.name} · Основной` : b.name}</td>
                <td>{[b.city, b.address].filter(Boolean).join(', ')}</td>
                <td>{b.resources ?? 0}</td>
                <td>{b.active ? 'Активен' : 'Не активирован'}</td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <h3>Создать филиал</h3>
      <div className="sto-adv-row">
        <input placeholder="Название" value={branch.name} onChange={(e) => setBranch({ ...branch, name: e.target.value })} />
        <input placeholder="Город" value={branch.city} onChange={(e) => setBranch({ ...branch, city: e.target.value })} />
        <input placeholder="Адрес" value={branch.address} onChange={(e) => setBranch({ ...branch, address: e.target.value })} />
        <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy || !branchFormReady(branch.name, branch.city, branch.address)} onClick={addBranch}>
          Добавить филиал
        </button>
      </div>
      <h3>Ремонтные посты и мастера</h3>
      <table className="sto-data-table">
        <thead>
          <tr>
            <th>Название</th>
            <th>Тип</th>
            <th>Статус</th>
            <th>Действия</th>
          </tr>
        </thead>
        <tbody>
          {resources.map((r) => (
            <tr key={r.id}>
              <td>{r.name}</td>
              <td>{r.kind === 'POST' ? 'Пост' : 'Мастер'}</td>
              <td>{r.active ? 'Активен' : 'Выключен'}</td>
              <td>
                <button type="button" className="sto-btn sto-btn-small" disabled={action.busy} onClick={() => switchResource(r.id, !r.active)}>
                  {r.active ? 'Выключить' : 'Включить'}
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="sto-adv-row">
        <label className="sto-field">
          Название поста или мастера
          <input value={resource.name} onChange={(e) => setResource({ ...resource, name: e.target.value })} />
        </label>
        <label className="sto-field">
          Тип
          <select value={resource.kind} onChange={(e) => setResource({ ...resource, kind: e.target.value })}>
            <option value="POST">Ремонтный пост</option>
            <option value="MASTER">Мастер</option>
          </select>
        </label>
        <label className="sto-field">
          Филиал
          <select value={resource.branchId} onChange={(e) => setResource({ ...resource, branchId: e.target.value })}>
            <option value="">Основной филиал</option>
            {branches.map((b) => (
              <option key={b.id} value={b.id}>{b.name}</option>
            ))}
          </select>
        </label>
        <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy || resource.name.trim() === ''} onClick={addResource}>
          Добавить
        </button>
      </div>
    </div>
  );
}
