// Takes a screenshot of every route at each size (run through e2e/screens.sh, not by the test command).

import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { credentials, openAt, withClient } from '../lib/client.mjs';
import { api, signInOwner } from '../lib/page.mjs';
import { routePaths } from '../lib/routes.mjs';

const OUT = process.env.KCRM_SCREENS_OUT;
const SIZES = (process.env.KCRM_SCREENS_SIZES || '1280x800 1920x1080').split(/\s+/).filter(Boolean);
const ROUTES = process.env.KCRM_SCREENS_ROUTES ? process.env.KCRM_SCREENS_ROUTES.split(/\s+/).filter(Boolean) : routePaths();

// The register whose first record link stands in for ":id".
const REGISTER = { orders: '/orders', customers: '/customers', vehicles: '/vehicles' };

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until the screen's module has loaded and its first answers have arrived.
async function settle(session) {
  await session.waitFor(
    `return !document.querySelector('.desktop-page-loading') && !!document.querySelector('#root h1, #root .desktop-error-page');`,
    [],
    { timeoutMs: 20000 },
  );
  // Loading texts of the screens; a screen that keeps one is taken as it is after 10 s.
  await session
    .waitFor(`return !/Загрузка|Загружаем|Обновляем…/.test(document.querySelector('#root').textContent);`, [], { timeoutMs: 10000 })
    .catch(() => undefined);
  await pause(1000);
}

async function firstRecord(session, area) {
  await openAt(session, REGISTER[area]);
  return session.waitFor(
    `const link = [...document.querySelectorAll('a[href^="#/${area}/"]')][0];
     return link ? link.getAttribute('href').slice(1) : false;`,
    [],
    { timeoutMs: 20000 },
  );
}

// The administration screen opens only for the marketplace administrator; the others for the owner.
const ADMIN_ROUTES = new Set(['/admin']);

async function signInFor(session, route) {
  await api(session, 'POST', '/auth/logout');
  await session.invoke('crm_clear_session');
  if (!ADMIN_ROUTES.has(route)) return signInOwner(session);
  const admin = credentials().admin;
  const login = await api(session, 'POST', '/auth/password/login', { phone: admin.phone, password: admin.password });
  assert.equal(login.status, 200, JSON.stringify(login.body));
  return admin;
}

// A picture that cannot be taken (a route that never settles, a busy machine) is said and skipped.
async function take(t, session, route, name) {
  try {
    await openAt(session, route);
    await settle(session);
    writeFileSync(path.join(OUT, name), await session.screenshot());
    t.diagnostic(`${route} → ${name}`);
  } catch (error) {
    t.diagnostic(`${route}: no picture (${error.message})`);
  }
}

// A few routes a client, so that one stuck client costs only its routes.
const CHUNK = 5;
for (let start = 0; start < ROUTES.length; start += CHUNK) {
  const routes = ROUTES.slice(start, start + CHUNK);
  test(`screenshots of ${routes.join(' ')}`, { timeout: 20 * 60 * 1000 }, (t) =>
    withClient(t, async (session) => {
      mkdirSync(OUT, { recursive: true });
      await signInOwner(session);
      for (const pattern of routes) {
        const area = pattern.split('/')[1];
        // A record route is taken with the first record of its register; one without a register is skipped.
        const route = !pattern.endsWith('/:id') ? pattern : REGISTER[area] ? await firstRecord(session, area).catch(() => null) : null;
        if (!route) {
          t.diagnostic(`${pattern}: no record to open`);
          continue;
        }
        if (ADMIN_ROUTES.has(pattern)) await signInFor(session, pattern);
        for (const size of SIZES) {
          const [width, height] = size.split('x').map(Number);
          await session.request('POST', '/window/rect', { x: 0, y: 0, width, height });
          const name = `${pattern.replace(/^\//, '').replace(/[/:]+/g, '-') || 'dashboard'}-${width}x${height}.png`;
          await take(t, session, route, name);
        }
        if (ADMIN_ROUTES.has(pattern)) await signInFor(session, '/');
      }
    }),
  );
}
