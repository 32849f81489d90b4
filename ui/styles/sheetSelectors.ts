// Reads the selectors of a style sheet, for the check that no two sheets define the same one and
// that a screen's sheet stays inside its root classes.

export interface SheetRule {
  /** The at-rules around the rule, e.g. "@media print", joined by " / "; empty at the top. */
  context: string;
  /** One selector of the rule's list, with its blanks collapsed. */
  selector: string;
}

function stripComments(text: string): string {
  return text.replace(/\/\*[\s\S]*?\*\//g, ' ');
}

/** Splits at commas that are not inside parentheses or brackets. */
export function splitSelectorList(list: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let current = '';
  for (const ch of list) {
    if (ch === '(' || ch === '[') depth += 1;
    if (ch === ')' || ch === ']') depth -= 1;
    if (ch === ',' && depth === 0) {
      parts.push(current);
      current = '';
    } else {
      current += ch;
    }
  }
  parts.push(current);
  return parts.map((part) => part.replace(/\s+/g, ' ').trim()).filter(Boolean);
}

/** Every selector of the sheet with the at-rules around it; keyframe steps are left out. */
export function sheetRules(css: string): SheetRule[] {
  const text = stripComments(css);
  const rules: SheetRule[] = [];
  const stack: string[] = [];
  let prelude = '';
  let skipDepth = 0;
  for (const ch of text) {
    if (ch === '{') {
      const head = prelude.replace(/\s+/g, ' ').trim();
      prelude = '';
      if (skipDepth > 0 || /^@(-webkit-)?keyframes\b/.test(head)) {
        skipDepth += 1;
        continue;
      }
      if (head.startsWith('@')) {
        stack.push(head);
      } else {
        for (const selector of splitSelectorList(head)) rules.push({ context: stack.join(' / '), selector });
        stack.push('');
      }
    } else if (ch === '}') {
      prelude = '';
      if (skipDepth > 0) skipDepth -= 1;
      else stack.pop();
    } else if (ch === ';') {
      prelude = '';
    } else {
      prelude += ch;
    }
  }
  return rules;
}

/** The root classes a screen's sheet declares in its leading "Scope: .a, .b" comment. */
export function declaredScope(css: string): string[] {
  const match = /^\s*\/\*\s*Scope:\s*([^*]*)\*\//.exec(css);
  if (!match) return [];
  return match[1]
    .split(',')
    .map((name) => name.trim())
    .filter((name) => /^\.[\w-]+$/.test(name));
}

const startsWithClass = (selector: string, root: string) =>
  selector.startsWith(root) && !/[\w-]/.test(selector.charAt(root.length));

/** Whether the selector begins with one of the roots, or with :is() of roots only. */
export function isScoped(selector: string, roots: string[]): boolean {
  if (roots.some((root) => startsWithClass(selector, root))) return true;
  const group = /^:is\(([^()]*)\)/.exec(selector);
  if (!group) return false;
  return splitSelectorList(group[1]).every((inner) => roots.includes(inner));
}
