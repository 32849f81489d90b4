import { useState, type FormEvent } from 'react';
import type { Save } from './useProcurementSave';

export function SupplierForm({ count, busy, save }: { count: number; busy: boolean; save: Save }) {
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [email, setEmail] = useState('');
  const [notes, setNotes] = useState('');

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const ok = await save('suppliers', { name, phone, email, notes });
    if (ok) {
      setName('');
      setPhone('');
      setEmail('');
      setNotes('');
    }
  };

  return (
    <form className="sto-panel sto-pm-form" onSubmit={submit}>
      <h2>Поставщик</h2>
      <label>
        Название
        <input value={name} onChange={(e) => setName(e.target.value)} required minLength={2} maxLength={160} />
      </label>
      <label>
        Телефон
        <input value={phone} onChange={(e) => setPhone(e.target.value)} maxLength={30} />
      </label>
      <label>
        E-mail
        <input type="email" value={email} onChange={(e) => setEmail(e.target.value)} />
      </label>
      <label>
        Примечание
        <input value={notes} onChange={(e) => setNotes(e.target.value)} maxLength={500} />
      </label>
      <button type="submit" disabled={busy}>
        Добавить поставщика
      </button>
      {count > 0 ? <p className="sto-pm-muted">Поставщиков: {count}</p> : null}
    </form>
  );
}
