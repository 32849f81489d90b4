// "Пригласить сотрудника": phone, role and calendar master; the one-time code is shown once.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { jsonBody } from '../../shared/useCrm';
import type { ManageChange } from './StaffManagePage';
import type { Master } from './staffModel';

interface InvitePanelProps {
  masters: Master[];
  busy: boolean;
  change: ManageChange;
}

async function copyText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // The browser view may refuse the clipboard interface; the selection copy below still works.
    }
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.appendChild(field);
  field.select();
  document.execCommand('copy');
  field.remove();
}

export function InvitePanel({ masters, busy, change }: InvitePanelProps) {
  const [phone, setPhone] = useState('');
  const [role, setRole] = useState<'MECHANIC' | 'DISPATCHER'>('MECHANIC');
  const [masterId, setMasterId] = useState('');
  const [code, setCode] = useState('');
  const mechanic = role === 'MECHANIC';
  const ready = phone.trim() !== '' && (!mechanic || masterId !== '');

  const invite = async () => {
    const answer = await change<{ code?: string }>(
      '/partner/native-crm/staff/invite',
      jsonBody({ phone, role, masterId: mechanic ? masterId : null }),
    );
    if (answer) {
      setCode(String(answer.code ?? ''));
      setPhone('');
    }
  };

  return (
    <section className="sto-staff-block">
      <h2>Пригласить сотрудника</h2>
      <p>
        Сотрудник должен войти на КАЛДЕРОВИН через SMS со своего номера, затем принять код на{' '}
        <CrmLink href="/staff/join">странице подключения сотрудника</CrmLink>.
      </p>
      <div className="sto-staff-form">
        <label>
          Телефон
          <input value={phone} placeholder="+7 978 …" onChange={(event) => setPhone(event.target.value)} />
        </label>
        <label>
          Роль
          <select value={role} onChange={(event) => setRole(event.target.value as 'MECHANIC' | 'DISPATCHER')}>
            <option value="MECHANIC">Мастер</option>
            <option value="DISPATCHER">Диспетчер</option>
          </select>
        </label>
        {mechanic ? (
          <label>
            Мастер в календаре
            <select value={masterId} onChange={(event) => setMasterId(event.target.value)}>
              <option value="">Выберите мастера</option>
              {masters
                .filter((m) => m.active)
                .map((m) => (
                  <option key={m.id} value={m.id}>
                    {m.name}
                  </option>
                ))}
            </select>
          </label>
        ) : null}
        <button type="button" className="sto-btn sto-btn-primary sto-staff-step" disabled={!ready || busy} onClick={invite}>
          Создать приглашение
        </button>
      </div>
      {code ? (
        <div className="sto-staff-code">
          <p>Одноразовый код (действует 7 дней)</p>
          <code>{code}</code>
          <button type="button" className="sto-btn sto-btn-small" onClick={() => void copyText(code)}>
            Скопировать код
          </button>
          <p>После закрытия страницы этот код не показывается повторно. Передайте его сотруднику лично.</p>
        </div>
      ) : null}
    </section>
  );
}
