import { describe, expect, it } from 'vitest';
import { buildActionMessage, readSupportMessage, SUPPORT_ACTION_MARKER } from './actionMessage';
import { safeSupportLink } from './safeLink';

describe('safe link', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    ['/services/oil', '/services/oil'],
    ['  /страница?x=1#y ', '/страница?x=1#y'],
    ['//evil.example/x', ''],
    ['www.example.ru/a', 'https://www.example.ru/a'],
    ['WWW.Example.RU', 'https://www.example.ru/'],
    ['  https://example.ru/a b  ', 'https://example.ru/a%20b'],
    ['HTTP://Example.ru', 'http://example.ru/'],
    ['https://exa mple.ru', ''],
    ['javascript:alert(1)', ''],
    [' JavaScript:alert(1)', ''],
    ['data:text/html,<script>alert(1)</script>', ''],
    ['mailto:a@example.ru', ''],
    ['example.ru', ''],
    ['ftp://example.ru/file', ''],
  ])('%j becomes %j', (raw, safe) => {
    expect(safeSupportLink(raw)).toBe(safe);
  });
});

describe('action messages', () => {
  const label100 = 'К'.repeat(100);

  it('are the marker followed directly by the JSON of the trimmed text, the label cut to 80 and the link', () => {
    const sent = buildActionMessage('  Запишитесь онлайн ', `  ${label100}  `, 'https://example.ru/');
    expect(sent.startsWith(`${SUPPORT_ACTION_MARKER}{`)).toBe(true);
    expect(JSON.parse(sent.slice(33))).toEqual({ text: 'Запишитесь онлайн', buttonLabel: 'К'.repeat(80), url: 'https://example.ru/' });
  });

  it.each([
    ['a plain text', 'Здравствуйте', { text: 'Здравствуйте', buttonLabel: '', url: '' }],
    ['broken JSON', `${SUPPORT_ACTION_MARKER}{"text": "при`, { text: `${SUPPORT_ACTION_MARKER}{"text": "при`, buttonLabel: '', url: '' }],
    ['JSON that is no object', `${SUPPORT_ACTION_MARKER}[1,2]`, { text: `${SUPPORT_ACTION_MARKER}[1,2]`, buttonLabel: '', url: '' }],
    ['the marker in the middle', `см. ${SUPPORT_ACTION_MARKER}{}`, { text: `см. ${SUPPORT_ACTION_MARKER}{}`, buttonLabel: '', url: '' }],
    ['missing fields', `${SUPPORT_ACTION_MARKER}{}`, { text: '', buttonLabel: '', url: '' }],
    [
      'a long label and a link to check',
      `${SUPPORT_ACTION_MARKER}${JSON.stringify({ text: 'Ок', buttonLabel: label100, url: 'www.example.ru' })}`,
      { text: 'Ок', buttonLabel: 'К'.repeat(80), url: 'https://www.example.ru/' },
    ],
    [
      'a script link',
      `${SUPPORT_ACTION_MARKER}${JSON.stringify({ text: 'x', buttonLabel: 'Жми', url: 'javascript:alert(1)' })}`,
      { text: 'x', buttonLabel: 'Жми', url: '' },
    ],
  ])('read %s', (_, raw, view) => {
    expect(readSupportMessage(raw)).toEqual(view);
  });

  it('never cut a label inside a character pair', () => {
    const read = readSupportMessage(`${SUPPORT_ACTION_MARKER}${JSON.stringify({ buttonLabel: '🔧'.repeat(90), url: '/a' })}`);
    expect(Array.from(read.buttonLabel)).toHaveLength(80);
    expect(read.buttonLabel).toBe('🔧'.repeat(80));
  });
});
