// "Филиалы СТО": branches with their counts, a new branch (created switched off), its posts and
// masters, moving a resource in, attaching an empty stock card, switching a branch on or off.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import {
  attachableInto,
  BRANCH_ERRORS,
  movableInto,
  resourcesOf,
  type Branch,
  type BranchResource,
  type BranchStockItem,
} from './branchRules';
import './branches.css';

type Write = (path: string, body: unknown, options?: { method?: string; confirm?: string }) => void;

interface Draft {
  name: string;
  kind: string;
}

function BranchCard({
  branch,
  resources,
  items,
  busy,
  draft,
  onDraft,
  write,
}: {
  branch: Branch;
  resources: BranchResource[];
  items: BranchStockItem[];
  busy: boolean;
  draft: Draft;
  onDraft: (draft: Draft) => void;
  write: Write;
}) {
  const [moving, setMoving] = useState('');
  const base = `/partner/native-crm/branches/${encodeURIComponent(branch.id)}`;
  const own = resourcesOf(resources, branch.id);
  return (
    <article className="sto-panel sto-branch-card">
      <header className="sto-branch-head">
        <h2>
          {branch.name} {branch.primary ? <small className="sto-muted">(основной)</small> : null}
        </h2>
        <span className={branch.active ? 'sto-branch-on' : 'sto-branch-off'}>{branch.active ? 'Активен' : 'Выключен'}</span>
      </header>
      <p>
        {branch.city}, {branch.address} · Постов и мастеров: {branch.resources} · Сотрудников: {branch.staff} · Нарядов:{' '}
        {branch.orders} · Позиций склада: {branch.stockItems}
      </p>
      {!branch.primary ? (
        <button
          type="button"
          className={`sto-btn ${branch.active ? 'sto-branch-switch-off' : 'sto-branch-switch-on'}`}
          disabled={busy}
          onClick={() =>
            write(base, { active: !branch.active }, {
              method: 'PATCH',
              confirm: branch.active ? 'Выключить филиал?' : 'Включить филиал после подготовки постов?',
            })
          }
        >
          {branch.active ? 'Отключить филиал' : 'Активировать филиал'}
        </button>
      ) : null}
      <h3>Посты и мастера</h3>
      <div className="sto-fields-grid">
        <label className="sto-field">
          Ресурс
          <input value={draft.name} placeholder="Пост 2 / Мастер Иван" onChange={(e) => onDraft({ ...draft, name: e.target.value })} />
        </label>
        <label className="sto-field">
          Тип
          <select value={draft.kind} onChange={(e) => onDraft({ ...draft, kind: e.target.value })}>
            <option value="POST">Рабочий пост</option>
            <option value="MASTER">Мастер</option>
          </select>
        </label>
        <button
          type="button"
          className="sto-btn"
          disabled={busy || draft.name.trim() === ''}
          onClick={() => write('/partner/native-crm/resources', { name: draft.name.trim(), kind: draft.kind, branchId: branch.id })}
        >
          Добавить ресурс
        </button>
      </div>
      <ul className="sto-branch-resources">
        {own.map((r) => (
          <li key={r.id}>
            {r.kind === 'MASTER' ? 'Мастер' : 'Пост'} · {r.name}
            {r.active ? '' : ' (отключён)'}
          </li>
        ))}
      </ul>
      <details>
        <summary>Перенести существующий пост или мастера в этот филиал</summary>
        <p className="sto-muted">Перенос разрешён только при отсутствии будущих записей на этот ресурс.</p>
        <select aria-label="Ресурс для переноса" value={moving} onChange={(e) => setMoving(e.target.value)}>
          <option value="">Выберите свободный ресурс</option>
          {movableInto(resources, branch.id).map((r) => (
            <option key={r.id} value={r.id}>
              {r.kind} · {r.name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="sto-btn"
          disabled={busy || !moving}
          onClick={() => write(`${base}/resources/${encodeURIComponent(moving)}`, {}, { confirm: 'Переместить ресурс?' })}
        >
          Переместить
        </button>
      </details>
      <details>
        <summary>Привязать пустую складскую карточку</summary>
        <p className="sto-muted">Только при нулевых остатках и резервах. Складские перемещения с товаром пока не предусмотрены.</p>
        <ul className="sto-branch-stock">
          {attachableInto(items, branch.id).map((item) => (
            <li key={item.id}>
              {item.sku} · {item.title}{' '}
              <button
                type="button"
                className="sto-btn"
                disabled={busy}
                onClick={() => write(`${base}/stock/${encodeURIComponent(item.id)}`, {})}
              >
                Перенести пустую карточку
              </button>
            </li>
          ))}
        </ul>
      </details>
    </article>
  );
}

export default function BranchesPage() {
  const branches = useCrmQuery<{ branches?: Branch[] }>('/partner/native-crm/branches');
  const workspace = useCrmQuery<{ resources?: BranchResource[] }>('/partner/native-crm');
  const stock = useCrmQuery<{ items?: BranchStockItem[] }>('/partner/native-crm/stock');
  const action = useCrmAction({ errors: BRANCH_ERRORS });
  const [form, setForm] = useState({ name: '', city: '', address: '', phone: '' });
  const [drafts, setDrafts] = useState<Record<string, Draft>>({});
  const loadFailed = branches.error || workspace.error || stock.error ? 'Не удалось загрузить филиалы или ресурсы' : '';

  const reload = () => {
    branches.reload();
    workspace.reload();
    stock.reload();
  };
  const write: Write = (path, body, options = {}) => {
    if (action.busy) return;
    if (options.confirm && !window.confirm(options.confirm)) return;
    void action.run(path, jsonBody(body, options.method ?? 'POST'), 'Изменения сохранены.').then((answer) => {
      if (answer !== undefined) reload();
    });
  };

  const resources = workspace.data?.resources ?? [];
  const items = stock.data?.items ?? [];
  return (
    <main className="sto-page sto-branches-page">
      <CrmLink href="/partner">← Управление СТО</CrmLink>
      <h1>Филиалы СТО</h1>
      <p className="sto-muted">
        Основной филиал уже связан с существующими постами, мастерами, заказами и остатками. Новый филиал создаётся
        выключенным: добавьте его рабочие посты, затем активируйте. Интернет-запись с общего сайта пока ведёт только в
        основной филиал. Для складских позиций существующий общий каталог и артикулы остаются общими для СТО; передача
        товаров между филиалами требует отдельной операции и не разрешается через перенос карточки с остатками.
      </p>
      <CrmMessages error={action.error || loadFailed} notice={action.notice} />
      <section className="sto-panel sto-branch-new">
        <h2>Новый филиал</h2>
        <div className="sto-fields-grid">
          {(
            [
              ['name', 'Название'],
              ['city', 'Город'],
              ['address', 'Адрес'],
              ['phone', 'Телефон'],
            ] as const
          ).map(([key, label]) => (
            <label key={key} className="sto-field">
              {label}
              <input value={form[key]} onChange={(e) => setForm({ ...form, [key]: e.target.value })} />
            </label>
          ))}
          <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy} onClick={() => write('/partner/native-crm/branches', form)}>
            Создать
          </button>
        </div>
      </section>
      {(branches.data?.branches ?? []).map((branch) => (
        <BranchCard
          key={branch.id}
          branch={branch}
          resources={resources}
          items={items}
          busy={action.busy}
          draft={drafts[branch.id] ?? { name: '', kind: 'POST' }}
          onDraft={(draft) => setDrafts((all) => ({ ...all, [branch.id]: draft }))}
          write={write}
        />
      ))}
    </main>
  );
}
