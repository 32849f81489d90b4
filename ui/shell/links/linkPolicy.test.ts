import { describe, expect, it } from 'vitest';
import { classifyLink, isOwnFileDownload, type LinkAction } from './linkPolicy';

const origins = { webCrm: 'https://crm.kalderovin.test', site: 'https://kalderovin.test' };
const native = (route: string): LinkAction => ({ kind: 'native', route });
const external = (url: string): LinkAction => ({ kind: 'external', url });
const blocked: LinkAction = { kind: 'blocked' };
const fragment: LinkAction = { kind: 'fragment' };

describe('link classification', () => {
  it.each<[string, LinkAction]>([
    ['', fragment],
    ['  ', fragment],
    ['#', fragment],
    ['#payments', fragment],
    ['#/orders/12', native('/orders/12')],
    ['#/', native('/')],
    ['#/stock/procurement?tab=open#lines', native('/stock/procurement?tab=open#lines')],
    ['#/dashboard', external('https://kalderovin.test/dashboard')],
    ['/orders', native('/orders')],
    ['/orders/', native('/orders')],
    ['/', native('/')],
    ['/customers/5?tab=cars', native('/customers/5?tab=cars')],
    ['/staff/tasks/7', native('/staff/tasks/7')],
    ['/staff/tasks/', external('https://kalderovin.test/staff/tasks')],
    ['/orders/12/lines', external('https://kalderovin.test/orders/12/lines')],
    ['/staff/join', external('https://kalderovin.test/staff/join')],
    ['/staff/manage', native('/staff/manage')],
    ['https://crm.kalderovin.test/orders/12/', native('/orders/12')],
    ['https://crm.kalderovin.test', native('/')],
    ['https://CRM.kalderovin.test/leads?stage=NEW', native('/leads?stage=NEW')],
    ['https://crm.kalderovin.test/dashboard', external('https://kalderovin.test/dashboard')],
    ['http://crm.kalderovin.test/orders', external('http://crm.kalderovin.test/orders')],
    ['https://example.org/a b', external('https://example.org/a%20b')],
    ['HTTPS://Example.org', external('https://example.org/')],
    ['orders/12', native('/orders/12')],
    ['//evil.example/orders', blocked],
    ['/\\evil.example', blocked],
    ['mailto:service@kalderovin.test', external('mailto:service@kalderovin.test')],
    [' tel:+79781234567 ', external('tel:+79781234567')],
    ['javascript:alert(1)', blocked],
    ['file:///etc/passwd', blocked],
    ['data:text/html,hi', blocked],
    ['ftp://example.org/file', blocked],
    ['http://[bad', blocked],
  ])('%j', (href, action) => {
    expect(classifyLink(href, origins)).toEqual(action);
  });

  // Paths whose dot segments, encoded dots or backslashes normalise to "//host": never another host.
  it.each<[string, LinkAction]>([
    ['/.//evil.example/x', blocked],
    ['/a/..//evil.example', blocked],
    ['/a/../..//evil.example/x?y=1', blocked],
    ['/%2e//evil.example/x', blocked],
    ['/./\\evil.example/x', blocked],
    ['#/.//evil.example/x', blocked],
    ['#/a/..//evil.example', blocked],
    ['https://crm.kalderovin.test/.//evil.example/x', blocked],
    ['orders/..//evil.example', blocked],
    ['././/evil.example', blocked],
    ['/./orders/12', native('/orders/12')],
    ['/stock/../orders', native('/orders')],
    ['#/a/../leads?leadId=4', native('/leads?leadId=4')],
    ['/a/../news/1', external('https://kalderovin.test/news/1')],
  ])('%j stays on its hosts', (href, action) => {
    expect(classifyLink(href, origins)).toEqual(action);
  });
});

describe('files the page offers for saving', () => {
  const page = 'kalderovin://localhost';
  it.each<[string, boolean, boolean]>([
    ['blob:kalderovin://localhost/6a82a8d4-9659-4f6b-b90a-ac075a90521d', true, true],
    [' data:text/csv;charset=utf-8,%EF%BB%BF%22a%22 ', true, true],
    ['DATA:text/plain,x', true, true],
    // Without the attribute a link is a navigation, whatever it points at.
    ['blob:kalderovin://localhost/6a82a8d4', false, false],
    ['data:text/html,<script>1</script>', false, false],
    // Another origin's object, or one that only looks like ours.
    ['blob:https://evil.example/6a82a8d4', true, false],
    ['blob:kalderovin://localhost.evil.example/6a82a8d4', true, false],
    ['https://evil.example/file.csv', true, false],
    ['/finance', true, false],
    ['javascript:alert(1)', true, false],
  ])('%j with download=%s is the page\'s own file: %s', (href, attribute, own) => {
    expect(isOwnFileDownload(href, attribute, page)).toBe(own);
  });

  it('recognises no blob when the page has no origin of its own', () => {
    expect(isOwnFileDownload('blob:null/6a82a8d4', true, 'null')).toBe(false);
  });
});
