// Starts and observes the real desktop client for the journeys. run.sh exports the environment.

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Session } from './webdriver.mjs';

export const env = {
  driver: process.env.KCRM_E2E_DRIVER_URL,
  launcher: process.env.KCRM_E2E_LAUNCHER,
  client: process.env.KCRM_E2E_CLIENT,
  statusDir: process.env.KCRM_E2E_STATUS_DIR,
  artifacts: process.env.KCRM_E2E_ARTIFACTS,
  credentials: process.env.KCRM_E2E_CREDENTIALS,
  appName: process.env.KCRM_E2E_APP_NAME || 'КАЛДЕРОВИН CRM',
};

export const PAGE = 'kalderovin://localhost/index.html';

export function credentials() {
  return JSON.parse(readFileSync(env.credentials, 'utf8'));
}

const exitFile = () => path.join(env.statusDir, 'last-exit');

// A fresh client process driven by WebDriver, showing the embedded start page.
export async function startClient() {
  rmSync(exitFile(), { force: true });
  const session = await Session.create(
    env.driver,
    {
      browserName: env.appName,
      'webkitgtk:browserOptions': { binary: env.launcher, args: ['--automation'] },
    },
    { timeoutMs: 30000 },
  );
  await session.navigate(PAGE);
  await session.waitFor(`return document.readyState === 'complete' && !!window.__KCRM__;`);
  return session;
}

// Loads the page afresh at an in-app route, so that the start-up gate runs again (after a sign-in
// made through the bridge, say). The running page must not see the route first: its router would
// act on it with the user it still holds (a confined mechanic's page sends every other route back
// to /staff, and the reload would then keep that). So the address changes without an event, the
// page reloads, and the wait ends only in the new document.
export async function openAt(session, route, { timeoutMs = 20000 } = {}) {
  const hash = `#${route}`;
  await session.execute(
    `window.__KCRM_E2E_LEFT__ = true;
     history.replaceState(history.state, '', arguments[0]);
     location.reload();`,
    [`${PAGE}${hash}`],
  );
  await session.waitFor(
    `return !window.__KCRM_E2E_LEFT__ && document.readyState === 'complete' && !!window.__KCRM__ && location.hash === arguments[0];`,
    [hash],
    { timeoutMs },
  );
}

// The exit code of the last client started by startClient(), once it has ended.
export async function clientExitCode({ timeoutMs = 15000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (existsSync(exitFile())) {
      const text = readFileSync(exitFile(), 'utf8').trim();
      if (text !== '') return Number(text);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the client did not end within ${timeoutMs} ms`);
}

// Starts the client binary the way a user does (no WebDriver); resolves with its exit code.
export function launchAgain({ timeoutMs = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(env.client, [], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the second launch did not end within ${timeoutMs} ms`));
    }, timeoutMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

// Saves a screenshot of the session under the artifacts folder (best effort).
export async function keepScreenshot(session, name) {
  if (!session || !env.artifacts) return;
  try {
    mkdirSync(env.artifacts, { recursive: true });
    const file = path.join(env.artifacts, `${name.replace(/[^\w.-]+/g, '_')}.png`);
    writeFileSync(file, await session.screenshot());
  } catch {
    // No screenshot of a client that is gone.
  }
}

// Runs `body(session)` with a fresh client; keeps a screenshot when it fails; always ends the session.
export async function withClient(t, body) {
  const session = await startClient();
  try {
    await body(session);
  } catch (error) {
    await keepScreenshot(session, t.name);
    throw error;
  } finally {
    await session.delete();
  }
}

export function decodeJson(dataBase64) {
  return JSON.parse(Buffer.from(dataBase64, 'base64').toString('utf8'));
}
