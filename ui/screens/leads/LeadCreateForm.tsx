import { useState } from 'react';
import { PlusIcon } from '../../shared/icons';
import { SOURCES } from './leadModel';
import { CodeOptions } from '../../shared/CodeOptions';

interface Props {
  busy: boolean;
  source: string;
  onSource: (source: string) => void;
  onClose: () => void;
  onCreate: (body: Record<string, string>) => Promise<boolean>;
}

export function LeadCreateForm({ busy, source, onSource, onClose, onCreate }: Props) {
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [car, setCar] = useState('');
  const [subject, setSubject] = useState('');
  const ready = name.trim().length >= 2 && subject.trim().length >= 2;

  const submit = async () => {
    const ok = await onCreate({ name: name.trim(), phone: phone.trim(), subject: subject.trim(), carLabel: car.trim(), source });
    if (ok) {
      setName('');
      setPhone('');
      setCar('');
      setSubject('');
    }
  };

  return (
    <section className="sto-panel sto-leads-create" aria-label="Новая заявка">
      <div className="sto-panel-head">
        <h2>Новая заявка</h2>
        <button type="button" className="sto-btn" onClick={onClose}>
          Закрыть
        </button>
      </div>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (ready && !busy) void submit();
        }}
      >
        <label>
          Клиент
          <input autoFocus required minLength={2} placeholder="Имя клиента" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label>
          Телефон
          <input placeholder="+7…" value={phone} onChange={(e) => setPhone(e.target.value)} />
        </label>
        <label>
          Автомобиль
          <input placeholder="Марка, модель" value={car} onChange={(e) => setCar(e.target.value)} />
        </label>
        <label>
          Источник
          <select value={source} onChange={(e) => onSource(e.target.value)}>
            <CodeOptions choices={SOURCES} />
          </select>
        </label>
        <label>
          Описание обращения
          <input
            required
            minLength={2}
            placeholder="Что необходимо сделать"
            value={subject}
            onChange={(e) => setSubject(e.target.value)}
          />
        </label>
        <button type="submit" className="sto-btn sto-btn-primary" disabled={busy || !ready}>
          <PlusIcon size={16} /> Добавить заявку
        </button>
      </form>
    </section>
  );
}
