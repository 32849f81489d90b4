import { SITE_ORIGIN } from '../../core';
import { CrmLink } from '../../shared/CrmLink';
import { ExternalLinkIcon } from '../../shared/icons';
import { UpdatePanel } from '../update/UpdatePanel';
import { isMenuItemActive, leadCountText, type MenuItem } from './menu';

export interface SidebarProps {
  menu: readonly MenuItem[];
  path: string;
  open: boolean;
  leadCount: number;
}

export function Sidebar({ menu, path, open, leadCount }: SidebarProps) {
  return (
    <aside className={open ? 'sto-sidebar is-open' : 'sto-sidebar'} aria-label="Разделы CRM">
      <nav className="sto-sidebar-top">
        {menu.map((item) => {
          const active = isMenuItemActive(item, path);
          return (
            <CrmLink
              key={item.href}
              href={item.href}
              className={active ? 'sto-side-link active' : 'sto-side-link'}
              aria-current={active ? 'page' : undefined}
            >
              <item.icon size={19} />
              <span>{item.label}</span>
              {item.href === '/leads' && leadCount > 0 ? (
                <span className="sto-side-count">{leadCountText(leadCount)}</span>
              ) : null}
            </CrmLink>
          );
        })}
      </nav>
      <div className="sto-sidebar-bottom">
        <UpdatePanel />
        <a className="sto-site-link" href={`${SITE_ORIGIN}/`}>
          <span className="sto-site-badge">
            <ExternalLinkIcon size={16} />
          </span>
          Открыть КАЛДЕРОВИН
        </a>
      </div>
    </aside>
  );
}
