import { CrmLink } from '../../../shared/CrmLink';

export function PointerTab({ text, label, href }: { text: string; label: string; href: string }) {
  return (
    <div className="sto-adv-tab">
      <p>{text}</p>
      <CrmLink className="sto-btn sto-btn-primary" href={href}>{`${label} →`}</CrmLink>
    </div>
  );
}
