// The staff workspace through the real client: the demo mechanic starts work on today's arrived car
// and saves a comment on its task card, and the owner then sees "В работе" on the calendar.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { credentials, openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, SET_VALUE, api, signInOwner } from '../lib/page.mjs';

const COMMENT = 'Люфт правой стойки стабилизатора, нужна замена.';

test('the mechanic starts work and comments, the owner sees the status on the calendar', (t) =>
  withClient(t, async (session) => {
    await session.invoke('crm_clear_session');
    const mechanic = credentials().employees.find((e) => e.staffRole === 'MECHANIC');
    assert.ok(mechanic, 'the demo has a mechanic');
    const login = await api(session, 'POST', '/auth/password/login', { phone: mechanic.phone, password: mechanic.password });
    assert.equal(login.status, 200, JSON.stringify(login.body));

    await openAt(session, '/staff');
    await session.waitFor(`return document.querySelectorAll('article.sto-staff-card').length > 0;`, [], { timeoutMs: 20000 });
    const header = await session.execute(`return document.querySelector('.sto-staff-sub')?.textContent ?? '';`);
    assert.match(header, /Мастер /);
    // The marketplace booking of the day offers no status button.
    const marketplace = await session.execute(
      `return [...document.querySelectorAll('article.sto-staff-card')].some((c) => c.textContent.includes('Запись из маркетплейса'));`,
    );
    assert.ok(marketplace, 'the marketplace booking is marked');

    // "Начать работу" on the arrived car.
    const client = await session.execute(
      `const card = [...document.querySelectorAll('article.sto-staff-card')].find((c) =>
         [...c.querySelectorAll('button')].some((b) => b.textContent === 'Начать работу'));
       if (!card) return '';
       const name = card.querySelector('strong').textContent.split(' · ')[0];
       [...card.querySelectorAll('button')].find((b) => b.textContent === 'Начать работу').click();
       return name;`,
    );
    assert.ok(client, 'an arrived car waits for the mechanic');
    await session.waitFor(`return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === 'Обновлено');`);
    await session.waitFor(
      `const card = [...document.querySelectorAll('article.sto-staff-card')].find((c) => c.textContent.includes(arguments[0]));
       return !!card && card.querySelector('.sto-staff-status').textContent === 'IN_PROGRESS';`,
      [client],
    );

    // The task card keeps the comment.
    await session.execute(
      `const card = [...document.querySelectorAll('article.sto-staff-card')].find((c) => c.textContent.includes(arguments[0]));
       card.querySelector('a.sto-staff-open').click();`,
      [client],
    );
    await session.waitFor(`return location.hash.startsWith('#/staff/tasks/') && !!document.querySelector('.sto-staff-task textarea');`, [], {
      timeoutMs: 20000,
    });
    assert.ok(await session.execute(SET_VALUE, ['.sto-staff-task textarea', COMMENT]));
    await session.waitFor(CLICK_TEXT, ['.sto-staff-task button', 'Сохранить комментарий'], { timeoutMs: 20000 });
    await session.waitFor(`return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === 'Заметка сохранена');`);
    const shown = await session.execute(`return document.querySelector('.sto-staff-task textarea').value;`);
    assert.equal(shown, COMMENT);

    // The owner's calendar shows the car in work.
    await api(session, 'POST', '/auth/logout');
    await session.invoke('crm_clear_session');
    await signInOwner(session);
    await openAt(session, '/partner/calendar');
    // Today's day view: the car's block opens its side card with the status the mechanic set.
    const title = `${client} · Диагностика подвески`;
    const block = `return [...document.querySelectorAll('button[title]')].find((b) => b.title === arguments[0]);`;
    await session.waitFor(`${block.replace('return ', 'return !!')}`, [title], { timeoutMs: 20000 });
    await session.execute(`(() => { ${block} })().click();`, [title]);
    await session.waitFor(`return document.querySelector('select[aria-label="Статус записи"]')?.value === 'IN_PROGRESS';`, [], {
      timeoutMs: 15000,
    });
  }));
