// Memory of the processes a desktop benchmark runs: the client's whole tree (host and its WebKit
// processes) by PSS, and a server process by RSS, read from /proc.

import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

function children(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function descendants(pid) {
  const all = [];
  for (const child of children(pid)) all.push(child, ...descendants(child));
  return all;
}

function exe(pid) {
  try {
    return execFileSync('readlink', [`/proc/${pid}/exe`]).toString().trim();
  } catch {
    return '';
  }
}

function readProc(pid, file) {
  try {
    return readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch {
    return '';
  }
}

// True for a process of this e2e/run.sh run (another run may use the same binaries at the same
// time): its environment or its arguments name this run's work folder.
function inThisRun(pid) {
  const work = process.env.KCRM_E2E_WORK;
  if (!work) return true;
  return readProc(pid, 'environ').split('\0').includes(`KCRM_E2E_WORK=${work}`) ||
    readProc(pid, 'cmdline').split('\0').some((arg) => arg.startsWith(`${work}/`));
}

// The processes of this run running this binary.
export function processesOf(binary) {
  const wanted = path.resolve(binary);
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => exe(pid) === wanted && inThisRun(pid));
}

// The processes of this binary and all their descendants (the launcher script and the driver are not counted).
export function processTree(binary) {
  return processesOf(binary).flatMap((pid) => [pid, ...descendants(pid)]);
}

function rollupKiB(pid, field) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

export const pssKiB = (pid) => rollupKiB(pid, 'Pss');
export const rssKiB = (pid) => rollupKiB(pid, 'Rss');

const command = (pid) => readProc(pid, 'comm').trim() || '?';

const mib = (kib) => Math.round(kib / 102.4) / 10;

// PSS of the whole tree of the binary, in MiB with one decimal, how many processes it has and the
// PSS of each by its command name ({"kalderovin-crm": …, "WebKitWebProces": …}).
export function treePss(binary) {
  const tree = processTree(binary);
  const each = {};
  let total = 0;
  for (const pid of tree) {
    const kib = pssKiB(pid);
    total += kib;
    each[command(pid)] = mib((each[command(pid)] ?? 0) * 1024 + kib);
  }
  return { mib: mib(total), processes: tree.length, each };
}

export function loadAverage() {
  return readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
}
