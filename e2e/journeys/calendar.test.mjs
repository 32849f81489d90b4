// Leads and the calendar through the real client: a new lead is booked into a free hour from its
// card and then shows on the calendar, and the lead moves to "Записан".

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, SET_VALUE, api, signInOwner } from '../lib/page.mjs';

const CLIENT = 'Путевой Тест';
const WORK = 'Замена масла и фильтра';

// The next Moscow working day (Monday to Saturday in the demo schedule) after today.
function nextWorkingDay() {
  for (let n = 1; n < 8; n += 1) {
    const day = new Date(Date.now() + 3 * 3600_000 + n * 86_400_000);
    if (day.getUTCDay() !== 0) return day.toISOString().slice(0, 10);
  }
  throw new Error('no working day');
}

test('a new lead is booked from its card and shows on the calendar', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);

    await openAt(session, '/leads');
    await session.waitFor(`return !!document.querySelector('.sto-leads-reference-board');`, [], { timeoutMs: 20000 });
    assert.ok(await session.execute(CLICK_TEXT, ['button', 'Новая заявка']));
    await session.waitFor(`return !!document.querySelector('input[placeholder="Имя клиента"]');`);
    assert.ok(await session.execute(SET_VALUE, ['input[placeholder="Имя клиента"]', CLIENT]));
    assert.ok(await session.execute(SET_VALUE, ['input[placeholder="Что необходимо сделать"]', WORK]));
    assert.ok(await session.execute(CLICK_TEXT, ['form button[type="submit"]', 'Добавить заявку']));
    await session.waitFor(
      `return [...document.querySelectorAll('.sto-leads-ref-card')].some((c) => c.textContent.includes(arguments[0]));`,
      [CLIENT],
    );

    assert.ok(await session.execute(CLICK_TEXT, ['.sto-leads-ref-card', CLIENT]));
    await session.waitFor(`return !!document.querySelector('[role="dialog"][aria-label="Карточка заявки ${CLIENT}"]');`);
    assert.ok(await session.execute(CLICK_TEXT, ['[role="dialog"] a', 'Записать на СТО']));
    await session.waitFor(
      `const el = document.querySelector('#sto-calendar-new input[placeholder="Имя клиента"]'); return el && el.value === arguments[0];`,
      [CLIENT],
      { timeoutMs: 20000 },
    );

    const day = nextWorkingDay();
    assert.ok(await session.execute(SET_VALUE, ['#sto-calendar-new input[type="datetime-local"]', `${day}T19:00`]));
    const bay = await session.execute(
      `const select = [...document.querySelectorAll('#sto-calendar-new select')].find((s) => s.textContent.includes('Выберите пост'));
       const option = [...select.options].find((o) => o.textContent.includes('Пост 4'));
       return option ? option.value : '';`,
    );
    assert.ok(bay, 'the demo bay "Пост 4" is offered');
    await session.execute(
      `const select = [...document.querySelectorAll('#sto-calendar-new select')].find((s) => s.textContent.includes('Выберите пост'));
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[0]);
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
      [bay],
    );
    assert.ok(await session.execute(CLICK_TEXT, ['#sto-calendar-new button', 'Записать в календарь']));
    await session.waitFor(`return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === 'Сохранено');`);

    assert.ok(await session.execute(SET_VALUE, ['input[aria-label="Выбранная дата"]', day]));
    await session.waitFor(`return !!document.querySelector('.sto-cal-appt[title="${CLIENT} · ${WORK}"]');`, [], { timeoutMs: 15000 });
    const shown = await session.execute(`return document.querySelector('.sto-cal-appt[title="${CLIENT} · ${WORK}"]').textContent;`);
    assert.match(shown, /19:00 – 20:00/);

    const board = await api(session, 'GET', `/partner/native-crm/leads/board?q=${encodeURIComponent(CLIENT)}`);
    assert.equal(board.body.items.length, 1);
    assert.equal(board.body.items[0].stage, 'BOOKED');
    assert.ok(board.body.items[0].appointmentStartsAt.startsWith(`${day}T19:00`));
    await session.invoke('crm_clear_session');
  }));
