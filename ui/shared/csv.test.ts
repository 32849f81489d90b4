import { describe, expect, it } from 'vitest';
import { csvText } from './csv';

describe('csv text', () => {
  it.each([
    ['a quote and a semicolon', [['Масло "Castrol"; 4 л']], '"Масло ""Castrol""; 4 л"'],
    ['a line break inside a value', [['строка 1\nстрока 2']], '"строка 1\nстрока 2"'],
    ['missing values', [[null, undefined, '']], '"";"";""'],
    ['rows joined by CR LF with no final break', [['a'], ['b']], '"a"\r\n"b"'],
    ['an empty row as an empty line', [['a'], [], ['b']], '"a"\r\n\r\n"b"'],
  ])('writes %s', (_, rows, body) => {
    expect(csvText(rows, 'none')).toBe(`\uFEFF${body}`);
  });

  it('starts with the byte order mark', () => {
    expect(csvText([['x']], 'guard').charCodeAt(0)).toBe(0xfeff);
  });

  it.each([
    ['=SUM(A1)', `"'=SUM(A1)"`],
    ['-5', `"'-5"`],
    ['+7 916', `"'+7 916"`],
    ['@cmd', `"'@cmd"`],
    ['Иван', '"Иван"'],
  ])('guards %s against formulas', (value, written) => {
    expect(csvText([[value]], 'guard')).toBe(`\uFEFF${written}`);
  });

  it('guards negative numbers too, unless numbers stay plain', () => {
    expect(csvText([[-1200, '-x']], 'guard')).toBe(`\uFEFF"'-1200";"'-x"`);
    expect(csvText([[-1200, '-x']], 'guard', true)).toBe(`\uFEFF"-1200";"'-x"`);
  });
});
