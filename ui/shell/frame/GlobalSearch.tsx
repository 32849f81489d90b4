// The top bar's search: sections of the menu at once, records of the station after a pause in typing.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { crmFetch } from '../../core';
import {
  ArrowUpRightIcon,
  BarcodeIcon,
  CarIcon,
  ClipboardListIcon,
  FileSearchIcon,
  SearchIcon,
  UsersIcon,
  type Icon,
} from '../../shared/icons';
import { readJson } from '../../shared/useCrm';
import { MIN_RECORD_QUERY, readSearchItems, SEARCH_DELAY_MS, searchPath, sectionMatches, type SearchItem } from './globalSearch';
import type { MenuItem } from './menu';

const TYPE_ICONS: Record<string, Icon> = {
  CUSTOMER: UsersIcon,
  VEHICLE: CarIcon,
  ORDER: ClipboardListIcon,
  STOCK: BarcodeIcon,
};

export interface GlobalSearchProps {
  menu: readonly MenuItem[];
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function GlobalSearch({ menu, open, onOpenChange }: GlobalSearchProps) {
  const navigate = useNavigate();
  const field = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState('');
  const [records, setRecords] = useState<SearchItem[]>([]);
  const [searching, setSearching] = useState(false);
  const { key: locationKey } = useLocation();
  const trimmed = query.trim();
  const recordQuery = trimmed.length >= MIN_RECORD_QUERY;
  const sections = sectionMatches(menu, query);

  useEffect(() => setQuery(''), [locationKey]);

  useEffect(() => {
    if (!open || !recordQuery) {
      setRecords([]);
      setSearching(false);
      return undefined;
    }
    const controller = new AbortController();
    const timer = window.setTimeout(() => {
      setSearching(true);
      crmFetch(searchPath(trimmed), { signal: controller.signal })
        .then(async (response) => (response.ok ? readSearchItems(await readJson(response)) : []))
        .catch(() => [] as SearchItem[])
        .then((items) => {
          if (controller.signal.aborted) return;
          setRecords(items);
          setSearching(false);
        });
    }, SEARCH_DELAY_MS);
    return () => {
      window.clearTimeout(timer);
      controller.abort();
    };
    // keyed on the raw text: every change restarts the pause
  }, [open, query]);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && (event.key.toLowerCase() === 'k' || event.code === 'KeyK')) {
        event.preventDefault();
        onOpenChange(true);
        window.requestAnimationFrame(() => field.current?.focus());
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onOpenChange]);

  const choose = (href: string) => {
    navigate(href);
    setQuery('');
    onOpenChange(false);
  };

  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      // The search field's own Escape clears the text with an input event that would reopen the panel.
      event.preventDefault();
      onOpenChange(false);
      return;
    }
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const first = records[0]?.href ?? sections[0]?.href;
    if (first) choose(first);
  };

  const keepFocus = (event: { preventDefault: () => void }) => event.preventDefault();

  return (
    <div className="sto-header-search">
      <SearchIcon size={18} className="sto-search-icon" />
      <input
        ref={field}
        id="sto-global-search"
        type="search"
        autoComplete="off"
        placeholder="Клиенты, авто, наряды, VIN, запчасти..."
        aria-label="Поиск по CRM"
        value={query}
        onChange={(event) => {
          setQuery(event.target.value);
          onOpenChange(true);
        }}
        onFocus={() => onOpenChange(true)}
        onBlur={() => onOpenChange(false)}
        onKeyDown={onFieldKey}
      />
      <kbd className="sto-search-kbd">Ctrl + K</kbd>
      {open ? (
        <div className="sto-search-results" role="listbox" aria-label="Результаты поиска CRM" onMouseDown={keepFocus}>
          {recordQuery ? (
            <p className="sto-search-hint">
              Клиенты, автомобили, наряды и товары {searching ? '· поиск…' : ''}
            </p>
          ) : null}
          {records.map((item) => {
            const TypeIcon = TYPE_ICONS[item.type] ?? FileSearchIcon;
            return (
              <div
                key={`${item.type}:${item.id}:${item.href}`}
                role="option"
                aria-selected="false"
                className="sto-result-item"
                onMouseDown={keepFocus}
                onClick={() => choose(item.href)}
              >
                <TypeIcon size={18} />
                <span className="sto-result-text">
                  <b>{item.label}</b>
                  <small>{item.detail}</small>
                </span>
                <ArrowUpRightIcon size={16} />
              </div>
            );
          })}
          {sections.length ? <p className="sto-search-hint">Разделы CRM</p> : null}
          {sections.map((item) => (
            <div
              key={item.href}
              role="option"
              aria-selected="false"
              className="sto-result-item"
              onMouseDown={keepFocus}
              onClick={() => choose(item.href)}
            >
              <item.icon size={18} />
              <span className="sto-result-text">
                <b>{item.label}</b>
              </span>
              <ArrowUpRightIcon size={16} />
            </div>
          ))}
          {!records.length && !sections.length ? (
            <p className="sto-search-hint">Ничего не найдено. Уточните запрос.</p>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
