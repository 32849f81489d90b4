import { describe, expect, it } from 'vitest';
import {
  decodeStatement,
  guessMapping,
  parseStatementAmount,
  parseStatementDate,
  pickSeparator,
  readStatement,
  returnFileName,
  splitCsv,
} from './statementCsv';

describe('statement separator', () => {
  it.each([
    ['a,b,c;d;e;f', ';'],
    ['a;b,c', ';'],
    ['a,b\tc', ','],
    ['a\tb\tc,d', '\t'],
    ['plain', ';'],
    ['a;b\nx,y,z,w,v', ';'],
  ])('%j splits by %j', (text, separator) => {
    expect(pickSeparator(text)).toBe(separator);
  });
});

describe('statement cells and rows', () => {
  it.each([
    ['doubled quotes inside a quoted cell', '"a ""b""";c', [['a "b"', 'c']]],
    ['separator and line break inside quotes', '"x;y\r\nz";1', [['x;y\r\nz', '1']]],
    ['CR, LF and CR LF all end rows', 'a\rb\nc\r\nd', [['a'], ['b'], ['c'], ['d']]],
    ['blank rows dropped', 'a;b\r\n;\r\n \r\nc;d\r\n', [['a', 'b'], ['c', 'd']]],
  ])('%s', (_what, text, rows) => {
    expect(splitCsv(text, ';')).toEqual(rows);
  });

  it('refuses a quote left open', () => {
    expect(readStatement('id;sum\n"1;200')).toEqual({ error: 'Некорректные кавычки CSV.' });
  });

  it.each([
    ['only a header', 'id;sum', 'Нет заголовка или строк в CSV.'],
    ['201 operations', ['id;sum', ...Array.from({ length: 201 }, (_, i) => `${i};1`)].join('\n'), 'Максимум 200 операций за раз.'],
  ])('refuses %s', (_what, text, error) => {
    expect(readStatement(text)).toEqual({ error });
  });

  it('accepts 200 operations', () => {
    const read = readStatement(['id;sum', ...Array.from({ length: 200 }, (_, i) => `${i};1`)].join('\n'));
    expect('rows' in read && read.rows.length).toBe(200);
  });
});

describe('decoding', () => {
  it('reads a Windows-1251 file and drops a UTF-8 byte order mark', () => {
    const cp1251 = new Uint8Array([0xc4, 0xe0, 0xf2, 0xe0, 0x3b, 0xd1, 0xf3, 0xec, 0xec, 0xe0]);
    expect(decodeStatement(cp1251, 'windows-1251')).toBe('Дата;Сумма');
    const utf8 = new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('id;сумма')]);
    expect(decodeStatement(utf8, 'utf-8')).toBe('id;сумма');
  });
});

describe('column mapping', () => {
  it('maps amount and purpose but not "Дата операции"', () => {
    expect(guessMapping(['Дата операции', 'Сумма', 'Назначение платежа'])).toEqual({ id: -1, date: -1, amount: 1, counterparty: -1, memo: 2 });
  });
  it('takes the first header of each field, ignoring case and punctuation', () => {
    expect(guessMapping(['Номер операции', 'DATE', 'Сумма поступления', 'Плательщик', 'ID'])).toEqual({
      id: 0, date: 1, amount: 2, counterparty: 3, memo: -1,
    });
  });
});

describe('dates and amounts', () => {
  it.each([
    ['2026-02-28', '2026-02-28'],
    ['28/02/2026', '2026-02-28'],
    ['28.02.2026 13:40', '2026-02-28'],
    ['31.02.2026', null],
    ['2026-2-28', null],
    ['29.02.2025', null],
    ['29.02.2028', '2028-02-29'],
    ['', null],
  ])('date %j gives %j', (text, date) => {
    expect(parseStatementDate(text)).toBe(date);
  });

  it.each([
    ['+2 000', 2000],
    ['1 500,00', 1500],
    ['1\u00a0500 ₽', 1500],
    ['1500,50', null],
    ['2000.5', null],
    ['0', null],
    ['-100', null],
    ['1,000.00', null],
    ['1000000001', null],
    ['1000000000', 1000000000],
  ])('amount %j gives %j', (text, amount) => {
    expect(parseStatementAmount(text)).toBe(amount);
  });
});

describe('document file name', () => {
  it.each([
    ['В-12/3', 'return-_-12_3.csv'],
    ['ВЗ-000001', 'return-__-000001.csv'],
    ['RET_7-a b', 'return-RET_7-a_b.csv'],
  ])('%s', (number, name) => {
    expect(returnFileName(number)).toBe(name);
  });
});
