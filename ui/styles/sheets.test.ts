import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { declaredScope, isScoped, sheetRules, splitSelectorList } from './sheetSelectors';

const UI = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

function sheets(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name === 'node_modules' || entry.name === 'dist') return [];
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return sheets(full);
    return entry.name.endsWith('.css') ? [full] : [];
  });
}

const ALL = sheets(UI).map((file) => ({ name: path.relative(UI, file), css: readFileSync(file, 'utf8') }));
const SCREEN_SHEETS = ALL.filter((sheet) => sheet.name.startsWith(`screens${path.sep}`));

describe('style sheets of the web UI', () => {
  it('finds the sheets', () => {
    expect(ALL.map((sheet) => sheet.name)).toContain(path.join('styles', 'sto-pieces.css'));
  });

  it('define each selector in one sheet only', () => {
    const owners = new Map<string, Set<string>>();
    for (const sheet of ALL) {
      for (const rule of sheetRules(sheet.css)) {
        const key = `${rule.context} ${rule.selector}`.trim();
        owners.set(key, (owners.get(key) ?? new Set()).add(sheet.name));
      }
    }
    const twice = [...owners].filter(([, names]) => names.size > 1).map(([key, names]) => `${key}: ${[...names].join(', ')}`);
    expect(twice).toEqual([]);
  });

  it.each(SCREEN_SHEETS.map((sheet) => [sheet.name, sheet.css]))('%s keeps every rule inside its root classes', (_, css) => {
    const roots = declaredScope(css);
    expect(roots.length).toBeGreaterThan(0);
    const outside = sheetRules(css)
      .map((rule) => rule.selector)
      .filter((selector) => !isScoped(selector, roots));
    expect(outside).toEqual([]);
  });

  it('give every screen sheet root classes of its own', () => {
    const claimed = SCREEN_SHEETS.flatMap((sheet) => declaredScope(sheet.css));
    expect(claimed.filter((root, index) => claimed.indexOf(root) !== index)).toEqual([]);
  });
});

describe('reading selectors', () => {
  it('splits lists, keeps at-rule context, skips keyframes and comments', () => {
    const css = `/* Scope: .a, .b */
      .a x, :is(.a, .b) y { color: red; }
      @media print { .a z { display: none; } }
      @keyframes spin { to { transform: rotate(1turn); } }
      .b :where(input, select) { margin: 0; }`;
    expect(sheetRules(css)).toEqual([
      { context: '', selector: '.a x' },
      { context: '', selector: ':is(.a, .b) y' },
      { context: '@media print', selector: '.a z' },
      { context: '', selector: '.b :where(input, select)' },
    ]);
    expect(declaredScope(css)).toEqual(['.a', '.b']);
  });

  it.each([
    ['.a', true],
    ['.a .x', true],
    ['.a.is-open', true],
    ['.ab', false],
    ['.a-b', false],
    [':is(.a, .b) .x', true],
    [':is(.a, .c) .x', false],
    ['.x .a', false],
    ['.red', false],
  ])('%s is scoped to .a or .b: %s', (selector, scoped) => {
    expect(isScoped(selector, ['.a', '.b'])).toBe(scoped);
  });

  it('does not split inside parentheses', () => {
    expect(splitSelectorList(':is(.a, .b) x, y')).toEqual([':is(.a, .b) x', 'y']);
  });
});
