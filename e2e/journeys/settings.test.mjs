// Settings through the real client: the owner moves the closing time and adds a labour norm to the
// station's own register; after a reload the screen shows both.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, SET_LABELLED, api, signInOwner } from '../lib/page.mjs';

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
