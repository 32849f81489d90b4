// The panel "Новый клиент": name, phone and a note; saving opens the new customer's card.
import { useState } from 'react';
import { PlusIcon, UserPlusIcon } from '../../shared/icons';

export interface NewCustomer {
  name: string;
  phone: string;
  notes: string;
}

export function NewCustomerPanel({
  saving,
  onSave,
  onClose,
}: {
  saving: boolean;
  onSave: (customer: NewCustomer) => void;
  onClose: () => void;
}) {
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [notes, setNotes] = useState('');
  const ready = name.trim().length >= 2;
  return (
    <section className="sto-panel sto-new-customer">
      <header className="sto-panel-head">
        <h2>
          <UserPlusIcon size={18} /> Новый клиент
        </h2>
        <button type="button" className="sto-btn" onClick={onClose}>
          Закрыть
        </button>
      </header>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (ready && !saving) onSave({ name, phone, notes });
        }}
      >
        <div className="sto-fields-grid">
          <label>
            Имя клиента
            <input
              autoFocus
              required
              minLength={2}
              value={name}
              placeholder="ФИО или название компании"
              onChange={(event) => setName(event.target.value)}
            />
          </label>
          <label>
            Телефон
            <input value={phone} placeholder="+7 …" onChange={(event) => setPhone(event.target.value)} />
          </label>
          <label>
            Примечание
            <input value={notes} placeholder="Предпочтения клиента" onChange={(event) => setNotes(event.target.value)} />
          </label>
        </div>
        <button type="submit" className="sto-btn sto-btn-primary" disabled={saving || !ready}>
          <PlusIcon size={16} /> {saving ? 'Сохраняем…' : 'Сохранить клиента'}
        </button>
        <p className="sto-muted">Создание клиента не отправляет уведомления и не запускает внешние CRM.</p>
      </form>
    </section>
  );
}
