// A desktop update from a local update folder: the next release is published as a signed Debian
// package, the update panel offers it, the installation hands the verified package to the package
// installer (a stand-in that unpacks it into an installed copy of the client), the client ends and
// starts again from the replaced program, and the client then reports the new version.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { clientExitCode, env, keepScreenshot, openAt, startClient } from '../lib/client.mjs';
import { signInOwner } from '../lib/page.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const work = process.env.KCRM_E2E_WORK;
const status = (name) => path.join(env.statusDir, name);
const PANEL = 'aside.desktop-updater button';

const versionOf = (binary) => execFileSync(binary, ['--version'], { encoding: 'utf8' }).trim().split(' ').pop();

// The next release as its Debian package: the client binary of that version under /usr/bin.
function nextReleasePackage(folder, version) {
  const tree = path.join(folder, 'tree');
  mkdirSync(path.join(tree, 'DEBIAN'), { recursive: true });
  mkdirSync(path.join(tree, 'usr/bin'), { recursive: true });
  writeFileSync(
    path.join(tree, 'DEBIAN/control'),
    `Package: kalderovin-crm\nVersion: ${version}\nArchitecture: amd64\nMaintainer: kalderovin <packages@kalderovin.ru>\n` +
      'Description: desktop client of the CRM\n the next release\n',
  );
  copyFileSync(process.env.KCRM_E2E_NEXT_CLIENT, path.join(tree, 'usr/bin/kalderovin-crm'));
  const deb = path.join(folder, `kalderovin-crm_${version}_amd64.deb`);
  execFileSync('dpkg-deb', ['--root-owner-group', '-Zgzip', '-z1', '-b', tree, deb], { stdio: 'ignore' });
  return deb;
}

async function until(check, what, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const isRunning = (pid) => {
  try {
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').match(/\) [ZX] /);
  } catch {
    return false;
  }
};

// The process runs the program from that file (and is no other process that took its number since).
const runsFrom = (pid, file) => {
  try {
    return isRunning(pid) && readlinkSync(`/proc/${pid}/exe`) === file;
  } catch {
    return false;
  }
};

async function endProcess(pid) {
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  try {
    await until(() => !isRunning(pid), `process ${pid} to end`, 20000);
  } catch {
    process.kill(pid, 'SIGKILL');
  }
}

test('an update is checked, installed through the package installer and the restarted client reports its version', async (t) => {
  const folder = path.join(work, `update-${process.pid}-${Date.now()}`);
  const root = path.join(folder, 'installed');
  const installed = path.join(root, 'usr/bin/kalderovin-crm');
  mkdirSync(path.dirname(installed), { recursive: true });
  copyFileSync(env.client, installed);
  const current = versionOf(installed);
  const next = versionOf(process.env.KCRM_E2E_NEXT_CLIENT);
  assert.notEqual(next, current);

  const deb = nextReleasePackage(folder, next);
  execFileSync('bash', [path.join(REPO, 'scripts/publish-update.sh'), next, deb, process.env.KCRM_E2E_UPDATES], {
    env: { ...process.env, KCRM_UPDATE_KEY: process.env.KCRM_E2E_UPDATE_KEY, KCRM_UPDATE_NOTES: 'Исправления' },
    stdio: 'ignore',
  });
  for (const name of ['installed', 'relaunch-pid']) rmSync(status(name), { force: true });
  writeFileSync(status('install-root'), root);
  writeFileSync(status('client-binary'), installed);

  let session;
  try {
    session = await startClient();
    await signInOwner(session);
    await openAt(session, '/');
    // The panel offers the published release; the user confirms its installation.
    await session.waitFor(
      `const button = document.querySelector(arguments[0]);
       if (button && button.textContent.startsWith('Проверить обновление')) button.click();
       return !!button && button.textContent === arguments[1];`,
      [PANEL, `Доступно обновление CRM ${next}`],
      { timeoutMs: 30000, intervalMs: 1000 },
    );
    await session.execute(
      `window.confirm = () => true; document.querySelector(arguments[0]).click();`,
      [PANEL],
    );
    // Download, signature check and hand-over, then the running client ends by itself.
    assert.equal(await clientExitCode({ timeoutMs: 120000 }), 0);
    await session.delete();
    session = undefined;

    // The package installer got the verified package, unpacked over the installed program.
    const record = await until(() => existsSync(status('installed')) && readFileSync(status('installed'), 'utf8'), 'the installer');
    assert.equal(record, `package=kalderovin-crm ${next}\nfile=kalderovin-crm-update.deb\n`);
    assert.equal(versionOf(installed), next);
    // The program starts again from its installed file, now the new release, without arguments.
    const relaunched = Number(readFileSync(status('relaunch-pid'), 'utf8').trim());
    await until(() => runsFrom(relaunched, installed), 'the relaunch');
    assert.deepEqual(readFileSync(`/proc/${relaunched}/cmdline`, 'utf8').split('\0').filter(Boolean), [installed]);
    // WebDriver cannot attach to it: it ends, and the journey starts the installed program itself.
    await endProcess(relaunched);

    session = await startClient();
    const check = await session.invoke('check_desktop_update');
    assert.equal(check.ok, true, check.message);
    assert.deepEqual(check.value, { available: false, current_version: next, version: null, notes: null });
    await openAt(session, '/');
    await session.waitFor(`const b = document.querySelector(arguments[0]); return !!b && b.textContent === arguments[1];`, [
      PANEL,
      `Проверить обновление · ${next}`,
    ], { timeoutMs: 30000 });
    await session.invoke('crm_clear_session');
  } catch (error) {
    await keepScreenshot(session, t.name);
    throw error;
  } finally {
    if (session) {
      await session.invoke('crm_clear_session').catch(() => {});
      await session.delete();
    }
    // A relaunched client left running would take the next journeys' windows (one instance per user).
    if (existsSync(status('relaunch-pid'))) {
      const pid = Number(readFileSync(status('relaunch-pid'), 'utf8').trim());
      if (runsFrom(pid, installed)) await endProcess(pid);
    }
    // The other journeys run against the same update folder and expect no release in it.
    rmSync(path.join(process.env.KCRM_E2E_UPDATES, 'crm'), { recursive: true, force: true });
    for (const name of ['client-binary', 'install-root', 'installed', 'relaunch-pid']) rmSync(status(name), { force: true });
    rmSync(folder, { recursive: true, force: true });
  }
});
