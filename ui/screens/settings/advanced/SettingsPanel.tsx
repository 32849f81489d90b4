// "Управление СТО и интеграциями": the snapshot and the branches loaded together, and the tabs.
import { useState } from 'react';
import { CrmMessages } from '../../../shared/CrmMessages';
import { useCrmAction, useCrmQuery } from '../../../shared/useCrm';
import { BranchesTab } from './BranchesTab';
import { ExternalCrmTab } from './ExternalCrmTab';
import { GeneralTab } from './GeneralTab';
import { PointerTab } from './PointerTab';
import { POINTER_TABS, TABS, type Branch, type SettingsSnapshot, type TabKey } from './settingsTypes';
import { SuppliersTab } from './SuppliersTab';
import { TelephonyTab } from './TelephonyTab';

export function SettingsPanel() {
  const snapshot = useCrmQuery<SettingsSnapshot>('/partner/native-crm');
  const branchList = useCrmQuery<{ branches?: Branch[] }>('/partner/native-crm/branches');
  const action = useCrmAction();
  const [tab, setTab] = useState<TabKey>('general');
  // A failed branch load keeps the list as it was.
  const [branches, setBranches] = useState<Branch[]>([]);
  if (branchList.data?.branches && branchList.data.branches !== branches) setBranches(branchList.data.branches);

  const loading = snapshot.loading || branchList.loading;
  const reload = () => {
    snapshot.reload();
    branchList.reload();
  };
  const choose = (key: TabKey) => {
    action.setError('');
    action.setNotice('');
    setTab(key);
  };
  const loadError = snapshot.error ? 'Не удалось получить настройки СТО' : '';
  const pointer = POINTER_TABS[tab];
  const data = snapshot.data;

  return (
    <section className="sto-panel sto-adv-settings">
      <div className="sto-panel-head">
        <h2>Управление СТО и интеграциями</h2>
        <button type="button" className="sto-btn" disabled={loading} onClick={reload}>
          Обновить данные
        </button>
      </div>
      <nav className="sto-tabs" aria-label="Разделы панели">
        {TABS.map(([key, label]) => (
          <button key={key} type="button" className={key === tab ? 'active' : ''} aria-pressed={key === tab} onClick={() => choose(key)}>
            {label}
          </button>
        ))}
      </nav>
      {loading ? <p role="status">Загружаем параметры СТО…</p> : null}
      <CrmMessages error={action.error || loadError} notice={action.notice} />
      {pointer ? <PointerTab {...pointer} /> : null}
      {tab === 'general' && data ? <GeneralTab snapshot={data} action={action} reload={reload} /> : null}
      {tab === 'branches' && data ? <BranchesTab snapshot={data} branches={branches} action={action} reload={reload} /> : null}
      {tab === 'suppliers' ? <SuppliersTab /> : null}
      {tab === 'pbx' ? <TelephonyTab action={action} /> : null}
      {tab === 'external' ? <ExternalCrmTab action={action} /> : null}
    </section>
  );
}
