// Leads and the calendar through the real client: a new lead is booked into a free hour from its
// card and then shows on the calendar, and the lead moves to "Записан".

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, SET_VALUE, api, fillField, signInOwner } from '../lib/page.mjs';

// Names of their own in each run, so that a second run finds no records of the first.
const RUN = Date.now().toString(36).slice(-4);
const CLIENT = `Путевой Тест ${RUN}`;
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
    await session.waitFor(CLICK_TEXT, ['button', 'Новая заявка'], { timeoutMs: 20000 });
    await session.waitFor(`return !!document.querySelector('input[placeholder="Имя клиента"]');`);
    await fillField(session, 'input[placeholder="Имя клиента"]', CLIENT);
    await fillField(session, 'input[placeholder="Что необходимо сделать"]', WORK);
    await fillField(session, 'input[placeholder="Имя клиента"]', CLIENT);
    await session.waitFor(CLICK_TEXT, ['form button[type="submit"]', 'Добавить заявку'], { timeoutMs: 20000 });
    await session.waitFor(
      `return [...document.querySelectorAll('.sto-leads-ref-card')].some((c) => c.textContent.includes(arguments[0]));`,
      [CLIENT],
    );

    await session.waitFor(CLICK_TEXT, ['.sto-leads-ref-card', CLIENT], { timeoutMs: 20000 });
    await session.waitFor(`return !!document.querySelector('[role="dialog"][aria-label="Карточка заявки ${CLIENT}"]');`);
    await session.waitFor(CLICK_TEXT, ['[role="dialog"] a', 'Записать на СТО'], { timeoutMs: 20000 });
    await session.waitFor(
      `const el = document.querySelector('#sto-calendar-new input[placeholder="Имя клиента"]'); return el && el.value === arguments[0];`,
      [CLIENT],
      { timeoutMs: 20000 },
    );

    const day = nextWorkingDay();
    await fillField(session, '#sto-calendar-new input[type="datetime-local"]', `${day}T19:00`);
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
    await session.waitFor(CLICK_TEXT, ['#sto-calendar-new button', 'Записать в календарь'], { timeoutMs: 20000 });
    await session.waitFor(`return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === 'Сохранено');`);

    await fillField(session, 'input[aria-label="Выбранная дата"]', day);
    await session.waitFor(`return !!document.querySelector('.sto-cal-appt[title="${CLIENT} · ${WORK}"]');`, [], { timeoutMs: 15000 });
    const shown = await session.execute(`return document.querySelector('.sto-cal-appt[title="${CLIENT} · ${WORK}"]').textContent;`);
    assert.match(shown, /19:00 – 20:00/);

    const board = await api(session, 'GET', `/partner/native-crm/leads/board?q=${encodeURIComponent(CLIENT)}`);
    assert.equal(board.body.items.length, 1);
    assert.equal(board.body.items[0].stage, 'BOOKED');
    assert.ok(board.body.items[0].appointmentStartsAt.startsWith(`${day}T19:00`));
    await session.invoke('crm_clear_session');
  }));

// [day, selector]: shows the day in the calendar (again, if a reload put another one back) until the
// selector matches.
const SHOW_DAY_UNTIL = `const [day, selector] = arguments;
  if (document.querySelector(selector)) return true;
  const input = document.querySelector('input[aria-label="Выбранная дата"]');
  if (input && input.value !== day) {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, day);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }
  return false;`;

// The demo schedule books three weeks ahead: an appointment is moved from its side card to a day of the
// next week, chosen in the day list, and the calendar shows it there.
test('an appointment is moved to next week from its side card', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    const MOVED = `Переносов Тест ${RUN}`;
    const free = await api(session, 'GET', '/native-crm/slots?durationMin=60');
    assert.equal(free.status, 200, JSON.stringify(free.body));
    const slot = free.body.items[0];
    assert.ok(slot, 'the demo station has a free hour');
    const booked = await api(session, 'POST', '/partner/native-crm/appointments', {
      resourceId: slot.resourceId,
      startsAt: slot.startsAt,
      durationMin: 60,
      clientName: MOVED,
      phone: '',
      workLabel: WORK,
    });
    assert.equal(booked.status, 201, JSON.stringify(booked.body));
    const firstDay = slot.startsAt.slice(0, 10);

    await openAt(session, '/partner/calendar');
    await session.waitFor(`return !!document.querySelector('input[aria-label="Выбранная дата"]');`, [], { timeoutMs: 20000 });
    const card = `.sto-cal-appt[title="${MOVED} · ${WORK}"]`;
    await session.waitFor(SHOW_DAY_UNTIL, [firstDay, card], { timeoutMs: 20000 });
    await session.execute(`document.querySelector(arguments[0]).click();`, [card]);
    await session.waitFor(CLICK_TEXT, ['.sto-cal-card button', 'Перенести запись'], { timeoutMs: 20000 });

    // A day at least a week after the first one, from the day list.
    const target = await session.waitFor(
      `const select = document.querySelector('.sto-cal-card select[aria-label="День переноса"]');
       const option = select && [...select.options].find((o) => o.value && o.value >= arguments[0]);
       return option ? option.value : false;`,
      [new Date(Date.parse(`${firstDay}T12:00:00+03:00`) + 7 * 86_400_000).toISOString().slice(0, 10)],
      { timeoutMs: 15000 },
    );
    assert.ok(await session.execute(SET_VALUE, ['.sto-cal-card select[aria-label="День переноса"]', target]));
    const slotId = await session.waitFor(
      `const select = document.querySelector('.sto-cal-card select[aria-label="Свободное время"]');
       const option = select && [...select.options].find((o) => o.value && o.value.endsWith('~' + Date.parse(arguments[0] + 'T09:00:00+03:00')));
       return option ? option.value : false;`,
      [target],
      { timeoutMs: 15000 },
    );
    const optionText = await session.execute(
      `return [...document.querySelector('.sto-cal-card select[aria-label="Свободное время"]').options].find((o) => o.value === arguments[0]).textContent;`,
      [slotId],
    );
    assert.match(optionText, /^[а-я]+, \d+ [а-я]+ \d{4} г\. 09:00 · /, 'the option names the weekday');
    assert.ok(await session.execute(SET_VALUE, ['.sto-cal-card select[aria-label="Свободное время"]', slotId]));
    await session.waitFor(CLICK_TEXT, ['.sto-cal-card button', 'Подтвердить перенос'], { timeoutMs: 20000 });
    await session.waitFor(`return !document.querySelector('.sto-cal-card select[aria-label="День переноса"]');`, [], {
      timeoutMs: 15000,
    });

    const range = await api(session, 'GET', `/partner/native-crm/appointments-calendar?from=${target}&to=${target}`);
    const moved = range.body.appointments.find((a) => a.id === booked.body.id);
    assert.ok(moved, 'the appointment is on the new day');
    assert.ok(moved.startsAt.startsWith(`${target}T09:00`), moved.startsAt);

    // The calendar reloads after the move: the day is chosen again until the card shows on it.
    await session.waitFor(SHOW_DAY_UNTIL, [target, card], { timeoutMs: 20000 });
    const shown = await session.execute(`return document.querySelector(arguments[0]).textContent;`, [card]);
    assert.match(shown, /09:00 – 10:00/);
    await session.invoke('crm_clear_session');
  }));
