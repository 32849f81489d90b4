// Telephony and the partner cabinet through the real client: the station's exchange (played by
// `crm-api pbx-event`) reports a missed call twice, the journal shows it once and its lead opens;
// a price sent from the cabinet is accepted by the client (`crm-api marketplace-accept`), the repair
// is finished and the booking shows as handed over to the simulated STOCRM by the station whose
// bookings live there.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, SET_VALUE, api, signInOwner } from '../lib/page.mjs';

const crmApi = (args, input) =>
  execFileSync(process.env.KCRM_E2E_CRM_API, args, { input, encoding: 'utf8', timeout: 30000 });

const WAIT = { timeoutMs: 20000 };
// A number of this run's own: a second run (and the journeys before it) share the database, and the
// journal is filtered by the number's last seven digits.
const PHONE = `+7978${String(Date.now() % 10_000_000).padStart(7, '0')}`;

test('a missed call appears in the journal once and becomes a lead', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/telephony');
    await session.waitFor(
      `return [...document.querySelectorAll('.sto-telephony-webhook button')].some((b) => !b.disabled && /ключ/.test(b.textContent));`,
      [],
      WAIT,
    );
    await session.execute('window.confirm = () => true;');
    assert.ok(await session.execute(CLICK_TEXT, ['.sto-telephony-webhook button', 'ключ']));
    await session.waitFor(`return !!document.querySelector('.sto-telephony-secret input');`, [], WAIT);
    const secret = await session.execute(`return document.querySelector('.sto-telephony-secret input').value;`);
    const endpoint = await session.execute(
      `const label = [...document.querySelectorAll('.sto-telephony-webhook label')].find((l) => l.textContent.startsWith('Адрес вебхука'));
       return label.querySelector('input').value;`,
    );
    assert.match(endpoint, /\/telephony\/webhook\//);

    const out = crmApi(['pbx-event', '--endpoint', endpoint, '--ca', process.env.KCRM_E2E_CA, '--phone', PHONE, '--repeat', '1'], `${secret}\n`);
    const [first, second] = out.trim().split('\n');
    assert.match(first, /^200 .*"duplicate":false/);
    assert.match(second, /^200 .*"duplicate":true/);

    assert.ok(await session.execute(CLICK_TEXT, ['button', 'Обновить журнал']));
    // The filter is typed again until it holds: the journal may still draw from its earlier load.
    await session.waitFor(
      `const [selector, digits] = arguments;
       const filter = document.querySelector(selector);
       if (filter && filter.value !== digits) {
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(filter, digits);
         filter.dispatchEvent(new Event('input', { bubbles: true }));
         return false;
       }
       const rows = [...document.querySelectorAll('.sto-telephony-table tbody tr')];
       return rows.length === 1 && rows[0].textContent.includes('Пропущен');`,
      ['input[placeholder="Телефон или клиент"]', PHONE.slice(-7)],
      WAIT,
    ).catch(async (error) => {
      const rows = await session.execute(`return [...document.querySelectorAll('.sto-telephony-table tbody tr')].map((r) => r.textContent);`);
      throw new Error(`${error.message}; the journal showed ${JSON.stringify(rows.slice(0, 5))} of ${rows.length}`);
    });
    const lead = await session.execute(
      `return document.querySelector('.sto-telephony-card a[href*="leadId="]').getAttribute('href');`,
    );
    const leadId = decodeURIComponent(lead.split('leadId=')[1]);
    assert.ok(await session.execute(CLICK_TEXT, ['.sto-telephony-card a', 'Открыть заявку']));
    await session.waitFor(`return !!document.querySelector('[role="dialog"][aria-label^="Карточка заявки"]');`, [], WAIT);

    const board = await api(session, 'GET', '/partner/native-crm/leads/board');
    assert.ok(board.body.missedCalls.some((c) => c.phone === PHONE));
    assert.equal(board.body.items.filter((l) => l.id === leadId).length, 1);
    await session.invoke('crm_clear_session');
  }));

test('a won repair is finished and handed over to the simulated CRM', (t) =>
  withClient(t, async (session) => {
    // The demo station books in its built-in calendar, which excludes an external CRM; the station
    // that keeps its bookings in STOCRM takes the repair.
    await signInOwner(session, 'externalCrmOwner');
    const connected = await api(session, 'PUT', '/partner/crm', {
      provider: 'STOCRM',
      tenantHost: 'journey.stocrm.local',
      boardId: 5,
      sid: 'journey-sid',
    });
    assert.equal(connected.status, 200, JSON.stringify(connected.body));
    const requests = await api(session, 'GET', '/requests');
    const request = requests.body.find((r) => r.status === 'OPEN' && r.offers.length === 0);
    assert.ok(request, 'the demo has an open request');

    await openAt(session, '/partner');
    const card = `#requests article[aria-label="${request.title}"]`;
    await session.waitFor(`return !!document.querySelector(arguments[0]);`, [card], WAIT);
    assert.ok(await session.execute(SET_VALUE, [`${card} input`, '3200']));
    assert.ok(await session.execute(CLICK_TEXT, [`${card} button`, 'Отправить цену']));
    await session.waitFor(`return document.querySelector('.dash-notice[role="status"]')?.textContent.includes('Предложение отправлено');`, [], WAIT);

    const args = ['marketplace-accept', '--db', process.env.KCRM_E2E_DB, '--request', request.id];
    if (process.env.KCRM_E2E_SUPPLIER_KEY) args.push('--supplier-key', process.env.KCRM_E2E_SUPPLIER_KEY);
    crmApi(args);

    await openAt(session, '/partner');
    const mine = `#offers article[aria-label="${request.title}"]`;
    await session.waitFor(`return !!document.querySelector(arguments[0] + ' button');`, [mine], WAIT);
    assert.ok(await session.execute(CLICK_TEXT, [`${mine} button`, 'Начать работу']));
    await session.waitFor(`return document.querySelector('.dash-notice[role="status"]')?.textContent.includes('Работа начата');`, [], WAIT);
    await session.execute(`window.prompt = () => '';`);
    await session.waitFor(`return [...document.querySelectorAll(arguments[0] + ' button')].some((b) => b.textContent === 'Завершить');`, [mine], WAIT);
    assert.ok(await session.execute(CLICK_TEXT, [`${mine} button`, 'Завершить']));
    await session.waitFor(
      `return document.querySelector('.dash-notice[role="status"]')?.textContent.includes('Ремонт завершён, запись добавлена в сервисную книжку');`,
      [],
      WAIT,
    );

    assert.ok(await session.execute(CLICK_TEXT, ['#crm-integrations button', 'Обновить']));
    await session.waitFor(
      `return [...document.querySelectorAll('.sto-partner-exports li')].some((li) =>
         li.textContent.includes(arguments[0]) && li.textContent.includes('Заявка получена CRM; запись на пост уточняется'));`,
      [`Заявка ${request.id.slice(0, 8)}`],
      WAIT,
    );
    const billing = await api(session, 'GET', '/partner/billing');
    assert.ok(billing.body.accruals.some((a) => a.requestId === request.id && a.baseWorkRub === 3200));
    await session.invoke('crm_clear_session');
  }));
