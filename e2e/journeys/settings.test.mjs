// Settings through the real client: the owner moves the closing time and adds a labour norm to the
// station's own register, and after a reload the screen shows both; the telephony tab issues a
// webhook key and switches reception, the external CRM tab connects STOCRM, moves to a 1С agent and
// disconnects, each as the server answers; a work order opens the register on its diagnostic sheet,
// where a finding is saved and closed.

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

test('the telephony and external CRM tabs work against the server', (t) =>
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

    await click(session, '.sto-adv-settings .sto-tabs button', 'Внешняя CRM');
    await session.waitFor(`return !!document.querySelector('.sto-adv-tab select option[value="ONEC_AUTOSERVICE"]');`, [], WAIT);
    await fillField(session, '.sto-adv-tab select', 'STOCRM');
    await fillLabelled(session, '.sto-adv-tab', 'Домен СТО', 'settings.stocrm.local');
    await fillLabelled(session, '.sto-adv-tab', 'BOARD_ID', '4');
    await fillLabelled(session, '.sto-adv-tab', 'API SID', 'settings-sid');
    await click(session, '.sto-adv-tab button', 'Сохранить подключение');
    await session.waitFor(STATUS_IS, ['Настройки внешней CRM сохранены. Реальный обмен и доступность подтверждаются отдельно.'], WAIT);
    await session.waitFor(TAB_SHOWS, ['CONFIGURED · STOCRM · Ключ: сохранён'], WAIT);
    const sidLeft = await session.execute(
      `const label = [...document.querySelectorAll('.sto-adv-tab label')].find((l) => l.textContent.startsWith('API SID'));
       return label ? label.querySelector('input').value : null;`,
    );
    assert.equal(sidLeft, '');

    await fillField(session, '.sto-adv-tab select', 'ONEC_AUTOSERVICE');
    await click(session, '.sto-adv-tab button', 'Сохранить подключение');
    await session.waitFor(TAB_SHOWS, ['AWAITING_1C_AGENT · ONEC_AUTOSERVICE · Ключ: не настроен'], WAIT);
    const crm = await api(session, 'GET', '/partner/crm');
    assert.equal(crm.body.connection.provider, 'ONEC_AUTOSERVICE');

    await click(session, '.sto-adv-tab button', 'Отключить внешнюю CRM');
    await session.waitFor(STATUS_IS, ['Подключение отключено. История синхронизации сохранена.'], WAIT);
    await session.waitFor(TAB_SHOWS, ['Нет подключения'], WAIT);
    assert.equal((await api(session, 'GET', '/partner/crm')).body.connection, null);
    await session.invoke('crm_clear_session');
  }));

const FORM_FIELD = (n, tag) => `.sto-adv-form .sto-fields-grid label:nth-child(${n}) ${tag}`;

test('a work order opens its diagnostic sheet, where a finding is saved and closed', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    const orders = await api(session, 'GET', '/partner/native-crm/orders');
    const order = orders.body.find((o) => o.status === 'OPEN' || o.status === 'IN_PROGRESS');
    assert.ok(order, 'the demo has an order in work');
    await openAt(session, `/orders/${order.id}`);
    await click(session, 'a', 'Диагностический лист →');

    await session.waitFor(`return [...document.querySelectorAll('.sto-adv-kinds button')].some((b) => b.textContent === 'Диагностика' && b.getAttribute('aria-pressed') === 'true');`, [], WAIT);
    await session.waitFor(`return document.querySelector(arguments[0])?.value === arguments[1];`, [FORM_FIELD(1, 'select'), order.id], WAIT);
    const finding = `Люфт рулевой тяги ${Date.now() % 100000}`;
    await fillLabelled(session, '.sto-adv-form', 'Узел / система', 'Рулевое управление');
    await fillLabelled(session, '.sto-adv-form', 'Обнаружено', finding);
    await fillField(session, FORM_FIELD(4, 'select'), 'URGENT');
    await click(session, '.sto-adv-form button', 'Сохранить в CRM');
    await session.waitFor(
      `return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === 'Запись сохранена во внутренней CRM. Внешние операции не выполнялись.');`,
      [],
      WAIT,
    );

    const ROW = `[...document.querySelectorAll('.sto-adv-journal tr')].find((tr) => tr.textContent.includes('finding: ' + arguments[0]))`;
    await session.waitFor(`const row = ${ROW}; return !!row && row.textContent.includes('orderId: ' + arguments[1]);`, [finding, order.id], WAIT);
    await session.waitFor(`const row = ${ROW}; const b = row && [...row.querySelectorAll('button')].find((e) => e.textContent === 'Закрыть замечание' && !e.disabled);
      if (!b) return false; b.click(); return true;`, [finding], WAIT);
    await session.waitFor(`return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === 'Статус обновлён во внутренней CRM');`, [], WAIT);
    await session.waitFor(
      `const row = ${ROW}; const b = row && [...row.querySelectorAll('button')].find((e) => e.textContent === 'Закрыть замечание');
       return !!b && b.disabled && row.textContent.includes('RESOLVED');`,
      [finding],
      WAIT,
    );
    const records = await api(session, 'GET', '/partner/native-crm/advanced');
    const saved = records.body.items.find((r) => r.kind === 'DIAGNOSTIC' && r.payload.finding === finding);
    assert.equal(saved.status, 'RESOLVED');
    assert.equal(saved.payload.orderId, order.id);
    assert.equal(saved.payload.severity, 'URGENT');
    await session.invoke('crm_clear_session');
  }));
