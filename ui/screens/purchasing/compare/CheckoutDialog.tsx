// The confirmation of real orders: the recipient, and one group per supplier connection placed separately.
import { CrmDialog } from '../../../shared/CrmDialog';
import { CrmLink } from '../../../shared/CrmLink';
import { CrmMessages } from '../../../shared/CrmMessages';
import { WarningIcon } from '../../../shared/icons';
import { formatKopecks } from '../../../shared/money';
import { lineSumKopecks, type CheckoutGroup } from './offerRules';

export type Recipient = { name: string; phone: string; comment: string };

export function CheckoutDialog(p: {
  groups: CheckoutGroup[];
  recipient: Recipient;
  setRecipient: (r: Recipient) => void;
  uncertain: ReadonlySet<string>;
  busy: boolean;
  error: string;
  notice: string;
  onPlace: (group: CheckoutGroup) => void;
  onClose: () => void;
}) {
  const r = p.recipient;
  return (
    <CrmDialog title="Подтверждение закупки" label="Подтверждение реальной закупки" onClose={p.onClose} wide
      actions={
        <>
          <button type="button" className="sto-btn" onClick={p.onClose}>Закрыть</button>
          <CrmLink href="/stock/suppliers-api">Статусы закупок →</CrmLink>
        </>
      }>
      <p>Каждый поставщик оформляется отдельно, только после вашего подтверждения.</p>
      <CrmMessages error={p.error} notice={p.notice} />
      <div className="sto-cmp-filters">
        <label>ФИО получателя<input value={r.name} onChange={(e) => p.setRecipient({ ...r, name: e.target.value })} /></label>
        <label>Телефон получателя<input value={r.phone} onChange={(e) => p.setRecipient({ ...r, phone: e.target.value })} /></label>
        <label>Комментарий<input maxLength={300} value={r.comment} onChange={(e) => p.setRecipient({ ...r, comment: e.target.value })} /></label>
      </div>
      {p.groups.length === 0 ? <p>Корзина пуста.</p> : null}
      {p.groups.map((group) => {
        const unclear = p.uncertain.has(group.connectionId);
        return (
          <section key={group.connectionId} className="sto-cmp-group" aria-label={group.name}>
            <h3>{group.name}</h3>
            <ul>
              {group.lines.map((line) => (
                <li key={line.offer.token}>
                  {line.offer.brand} {line.offer.partnumber} · {line.quantity} шт. · {formatKopecks(lineSumKopecks(line))}
                </li>
              ))}
            </ul>
            <p><strong>{formatKopecks(group.sumKopecks)}</strong></p>
            <button type="button" className="sto-btn sto-btn-primary" disabled={unclear || p.busy} onClick={() => p.onPlace(group)}>
              {unclear ? 'Проверить у поставщика' : 'Подтвердить и отправить'}
            </button>
          </section>
        );
      })}
      <p className="sto-cmp-warning">
        <WarningIcon size={16} /> Внешние заказы и платежи не создаются до подтверждения. Если API отвечает неопределённо, не повторяйте
        отправку — сначала проверьте заказ у поставщика.
      </p>
    </CrmDialog>
  );
}
