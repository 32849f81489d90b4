// Settings through the real client: the owner moves the closing time and adds a labour norm to the
// station's own register, and after a reload the screen shows both; the telephony tab issues a
// webhook key and switches reception; the external CRM tab is refused while built-in booking is on,
// and the station without built-in booking connects STOCRM, moves to a 1С agent (its key shown once)
// and disconnects, each as the server answers; a work order opens the register on its diagnostic
// sheet, where a finding is saved and closed.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, SET_LABELLED, api, fillField, fillLabelled, signInOwner } from '../lib/page.mjs';

const JOB = `Замена ремня ГРМ ${Date.now() % 100000}`;

const CLOSING_IS = `const label = [...document.querySelectorAll('.sto-adv-settings label')].find((l) => l.textContent.startsWith('Окончание работы'));
  return !!label && label.querySelector('input').value === arguments[0];`;

test('working hours and a register record stay after a reload', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/advanced');
    await session.waitFor(`return [...document.querySelectorAll('.sto-adv-settings label')].some((l) => l.textContent.startsWith('Окончание работы'));`, [], {
      timeoutMs: 20000,
    });
    assert.ok(await session.execute(SET_LABELLED, ['.sto-adv-settings', 'Окончание работы', '21:30']));
    assert.ok(await session.execute(CLICK_TEXT, ['.sto-adv-settings button', 'Сохранить рабочее расписание']));
    await session.waitFor(`return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === 'Настройки работы СТО сохранены');`, [], {
      timeoutMs: 20000,
    });

    assert.ok(await session.execute(CLICK_TEXT, ['.sto-adv-kinds button', 'Нормо-часы']));
    await session.waitFor(`return [...document.querySelectorAll('.sto-adv-form label')].some((l) => l.textContent.startsWith('Марка автомобиля'));`);
    for (const [caption, value] of [
      ['Марка автомобиля', 'Lada'],
      ['Модель', 'Vesta'],
      ['Операция', JOB],
      ['Длительность, минуты', '180'],
    ]) {
      assert.ok(await session.execute(SET_LABELLED, ['.sto-adv-form', caption, value]), caption);
    }
    assert.ok(await session.execute(CLICK_TEXT, ['.sto-adv-form button', 'Сохранить в CRM']));
    await session.waitFor(
      `return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === 'Запись сохранена во внутренней CRM. Внешние операции не выполнялись.');`,
      [],
      { timeoutMs: 20000 },
    );

    await openAt(session, '/advanced?kind=LABOR_NORM');
    await session.waitFor(CLOSING_IS, ['21:30'], { timeoutMs: 20000 });
    const title = `Lada Vesta · ${JOB} · 180 мин`;
    await session.waitFor(`return [...document.querySelectorAll('.sto-adv-journal strong')].some((e) => e.textContent === arguments[0]);`, [title], {
      timeoutMs: 20000,
    });
    const snapshot = await api(session, 'GET', '/partner/native-crm');
    assert.equal(snapshot.body.config.closesMinute, 1290);
    await session.invoke('crm_clear_session');
  }));

const WAIT = { timeoutMs: 20000 };
const STATUS_IS = `return [...document.querySelectorAll('.sto-adv-settings [role="status"]')].some((e) => e.textContent === arguments[0]);`;
const TAB_SHOWS = `return (document.querySelector('.sto-adv-tab')?.textContent ?? '').includes(arguments[0]);`;

async function click(session, selector, text) {
  await session.waitFor(
    `const [selector, text] = arguments; return [...document.querySelectorAll(selector)].some((e) => e.textContent.includes(text) && !e.disabled);`,
    [selector, text],
    WAIT,
  );
  assert.ok(await session.execute(CLICK_TEXT, [selector, text]), text);
}

test('the telephony tab issues a webhook key and switches reception against the server', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/advanced');
    await session.execute('window.confirm = () => true;');

    await click(session, '.sto-adv-settings .sto-tabs button', 'Телефония');
    await click(session, '.sto-adv-tab button', 'ключ');
    await session.waitFor(STATUS_IS, ['Новый ключ создан. Скопируйте его сейчас.'], WAIT);
    const secret = await session.execute(
      `const label = [...document.querySelectorAll('.sto-adv-secret label')].find((l) => l.textContent.startsWith('Секрет подписи'));
       return label ? label.querySelector('input').value : '';`,
    );
    assert.match(secret, /.{16,}/);
    await session.waitFor(TAB_SHOWS, ['Приём включён'], WAIT);
    const endpoint = await session.execute(
      `const label = [...document.querySelectorAll('.sto-adv-tab label')].find((l) => l.textContent.startsWith('Webhook URL'));
       return label.querySelector('input').value;`,
    );
    assert.match(endpoint, /\/telephony\/webhook\//);
    await click(session, '.sto-adv-tab button', 'Выключить приём');
    await session.waitFor(STATUS_IS, ['Состояние шлюза сохранено.'], WAIT);
    await session.waitFor(TAB_SHOWS, ['Приём отключён'], WAIT);
    assert.equal(await session.execute(`return !!document.querySelector('.sto-adv-secret');`), false);
    await click(session, '.sto-adv-tab button', 'Включить приём');
    await session.waitFor(TAB_SHOWS, ['Приём включён'], WAIT);
    assert.equal((await api(session, 'GET', '/partner/native-crm/telephony')).body.enabled, true);
    await session.invoke('crm_clear_session');
  }));

const ALERT_IS = `return [...document.querySelectorAll('.sto-adv-settings [role="alert"]')].some((e) => e.textContent === arguments[0]);`;
const SECRET_1C = `const label = [...document.querySelectorAll('.sto-adv-secret label')].find((l) => l.textContent.startsWith('Одноразовый ключ 1С'));
  return label ? label.querySelector('input').value : '';`;
const SECRET_1C_SHOWN = `const label = [...document.querySelectorAll('.sto-adv-secret label')].find((l) => l.textContent.startsWith('Одноразовый ключ 1С'));
  return !!label && label.querySelector('input').value !== '';`;

async function fillStocrm(session, tenant) {
  await click(session, '.sto-adv-settings .sto-tabs button', 'Внешняя CRM');
  await session.waitFor(`return !!document.querySelector('.sto-adv-tab select option[value="ONEC_AUTOSERVICE"]');`, [], WAIT);
  await fillField(session, '.sto-adv-tab select', 'STOCRM');
  await fillLabelled(session, '.sto-adv-tab', 'Домен СТО', tenant);
  await fillLabelled(session, '.sto-adv-tab', 'BOARD_ID', '4');
  await fillLabelled(session, '.sto-adv-tab', 'API SID', 'settings-sid');
  await click(session, '.sto-adv-tab button', 'Сохранить подключение');
}

test('the external CRM tab is refused while built-in booking is on, and a station without it connects STOCRM, then a 1С agent', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/advanced');
    await session.execute('window.confirm = () => true;');
    await fillStocrm(session, 'settings.stocrm.local');
    await session.waitFor(ALERT_IS, ['Сначала выключите встроенную CRM — одновременная запись запрещена.'], WAIT);
    assert.equal((await api(session, 'GET', '/partner/crm')).body.connection, null);
    await session.invoke('crm_clear_session');

    const owner = await signInOwner(session, 'externalCrmOwner');
    await openAt(session, '/advanced');
    await session.execute('window.confirm = () => true;');
    await fillStocrm(session, 'settings.stocrm.local');
    await session.waitFor(STATUS_IS, ['Настройки внешней CRM сохранены. Реальный обмен и доступность подтверждаются отдельно.'], WAIT);
    await session.waitFor(TAB_SHOWS, ['CONFIGURED · STOCRM · Ключ: сохранён'], WAIT);
    const sidLeft = await session.execute(
      `const label = [...document.querySelectorAll('.sto-adv-tab label')].find((l) => l.textContent.startsWith('API SID'));
       return label ? label.querySelector('input').value : null;`,
    );
    assert.equal(sidLeft, '');
    const snapshot = await api(session, 'GET', '/partner/native-crm');
    assert.equal(snapshot.body.externalBlocked, true);

    await fillField(session, '.sto-adv-tab select', 'ONEC_AUTOSERVICE');
    await click(session, '.sto-adv-tab button', 'Сохранить подключение');
    await session.waitFor(TAB_SHOWS, ['AWAITING_1C_AGENT · ONEC_AUTOSERVICE · Ключ: сохранён'], WAIT);
    await session.waitFor(SECRET_1C_SHOWN, [], WAIT);
    const key = await session.execute(SECRET_1C);
    assert.match(key, new RegExp(`^${snapshot.body.center.id}\\..{20,}$`), `the 1С key of ${owner.phone}`);
    const crm = await api(session, 'GET', '/partner/crm');
    assert.equal(crm.body.connection.provider, 'ONEC_AUTOSERVICE');
    assert.ok(!JSON.stringify(crm.body).includes(key.split('.')[1]), 'the key is never read back');

    await click(session, '.sto-adv-tab button', 'Отключить внешнюю CRM');
    await session.waitFor(STATUS_IS, ['Подключение отключено. История синхронизации сохранена.'], WAIT);
    await session.waitFor(TAB_SHOWS, ['Нет подключения'], WAIT);
    assert.equal((await api(session, 'GET', '/partner/crm')).body.connection, null);
    assert.equal((await api(session, 'GET', '/partner/native-crm')).body.externalBlocked, false);
    await session.invoke('crm_clear_session');
  }));
