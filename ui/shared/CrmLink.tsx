// The link element: web addresses become plain anchors (the link policy opens them externally),
// everything else an in-app route link.
import type { AnchorHTMLAttributes, ReactNode } from 'react';
import { Link } from 'react-router-dom';

export interface CrmLocation {
  pathname?: string;
  query?: Record<string, unknown>;
  hash?: string;
}

/**
 * No click handlers: the link policy takes every link click before the element sees it, so a handler
 * would never run. Actions that must run on a click are buttons.
 */
export interface CrmLinkProps extends Omit<AnchorHTMLAttributes<HTMLAnchorElement>, 'href' | 'onClick' | 'onClickCapture'> {
  href: string | CrmLocation;
  replace?: boolean;
  children?: ReactNode;
  prefetch?: unknown;
  scroll?: unknown;
}

/** Marks an in-app link whose navigation replaces the history entry (read by the link policy). */
export const REPLACE_ATTRIBUTE = 'data-crm-replace';

export function linkTarget(href: string | CrmLocation): string {
  if (typeof href === 'string') return href;
  let target = href.pathname ?? '/';
  if (href.query) {
    const params = new URLSearchParams();
    for (const [key, value] of Object.entries(href.query)) {
      if (value !== undefined) params.append(key, String(value));
    }
    target += `?${params.toString()}`;
  }
  return target + (href.hash ?? '');
}

const WEB_ADDRESS = /^(https?:|mailto:|tel:)/i;

export function CrmLink({ href, replace, children, prefetch: _prefetch, scroll: _scroll, ...rest }: CrmLinkProps) {
  const target = linkTarget(href);
  if (WEB_ADDRESS.test(target)) {
    return (
      <a href={target} {...rest}>
        {children}
      </a>
    );
  }
  const marks = replace ? { [REPLACE_ATTRIBUTE]: '' } : {};
  return (
    <Link to={target} replace={replace} {...marks} {...rest}>
      {children}
    </Link>
  );
}
