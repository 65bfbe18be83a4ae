// What the Windows suite's test files share: the cross-built executables run under Wine on an X
// display of the file's own, in the build's Wine prefix (shell/cmake/wine.sh), their reports as
// Windows writes them, the stand-in runtime's log and responses, and the app's own log.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { ROOT } from '../support/app.mjs';
import {
  appOutput, closeWindow as closeLinuxWindow, runApp, startXvfb, waitForWindow as waitForLinuxWindow, windowIds,
} from '../support/linux-desktop.mjs';
import { EXPECT, makeTempDir, PYTHON, run, sleep, waitFor } from '../support/processes.mjs';
import { REG } from '../support/wine-programs.mjs';

export const BUILD = process.env.BRAMBLETON_WINDOWS_BUILD_DIR || join(ROOT, 'build-windows');
export const APP = join(BUILD, 'brambleton.exe');
export const FAULT_APP = join(BUILD, 'tests', 'brambleton_fault_app.exe');
export const STANDIN_RUNTIME = join(BUILD, 'tests', 'standin-runtime');
export const RECORD_OPENED = join(BUILD, 'tests', 'record_opened.exe');
export const WINDOW_QUERY = join(BUILD, 'tests', 'window_query.exe');
// Microsoft's loader as the build lays it beside the program, and a DLL of the same name that
// only records being loaded (shell/tests/windows/planted_loader.cpp).
export const LOADER = join(BUILD, 'WebView2Loader.dll');
export const PLANTED_LOADER = join(BUILD, 'tests', 'planted-loader', 'WebView2Loader.dll');
export const LOADER_PROBE = join(BUILD, 'tests', 'loader_probe.exe');
const STANDIN_VERSION = join(ROOT, 'tests', 'windows', 'standin_version.py');
const WINE = join(ROOT, 'shell', 'cmake', 'wine.sh');
export const WINE_AREA = join(BUILD, 'wine');

// A program's start under Wine: the first window in a new prefix waits for Wine to set up its
// desktop and fonts, which on a new or busy machine takes far longer than any later start. Each
// wait ends as soon as its window, page or log line is there.
export const START_MS = 120_000;

export const windowsPath = (path) => `Z:${path.replaceAll('/', '\\')}`;

// A fatal report: the failing thread and the source position, then the message.
export const at = String.raw`failed at [^\n]+:\d+:\d+:\n`;
export const report = (thread, message) => new RegExp(String.raw`^thread '${thread}' ${at}${message}\n$`);
export const runtimeMissing = report('main', String.raw`Failed to setup app: the Microsoft Edge WebView2 Runtime was not found: [^\n]+`);

// Standard error is a text stream on Windows: its lines end in CR LF.
// Line ends as Windows writes them, and without what Wine itself writes: when the process ends
// while one of its threads waits in Wine's server, Wine may add "wine client error:…" to the
// program's standard error, which real Windows never does.
const withoutWineDiagnostics = (text) => text.replace(/^wine client error:[^\n]*(\n|$)/gm, '');
export const normalised = (end) => ({
  ...end,
  stdout: end.stdout.replaceAll('\r\n', '\n'),
  stderr: withoutWineDiagnostics(end.stderr.replaceAll('\r\n', '\n')),
});

// The test file's X display, with the prefix's one wineserver for the file's run.
let xvfb;

export async function startWine() {
  xvfb = await startXvfb();
  const started = await run('/bin/bash', [WINE, WINE_AREA, 'start'], { DISPLAY: xvfb.display });
  assert.equal(started.code, 0, `wine prefix: ${started.stderr}`);
  return xvfb;
}

export async function stopWine() {
  await run('/bin/bash', [WINE, WINE_AREA, 'stop']);
  await xvfb?.stop();
}

// `cwd` is the folder the program is started from (Wine makes it the Windows current folder).
export function runUnderWine(executable, { args = [], env = {}, cwd = undefined } = {}) {
  return runApp('/bin/bash', { display: xvfb.display, env, cwd, args: [WINE, WINE_AREA, 'run', executable, ...args] });
}

// The prefix's registry, through Wine's reg.exe.
export const reg = (...args) => run('/bin/bash', [WINE, WINE_AREA, 'run', REG, ...args]);

// Where Microsoft's loader looks for a runtime, and what it is told by an administrator's policies
// (under Wine every program runs elevated, and the loader then reads only the HKLM policies: none
// of the WEBVIEW2_* variables, no HKCU policy).
export const CHANNELS = {
  stable: '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}', beta: '{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}',
  dev: '{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}', canary: '{65C35B14-6C1D-4122-AC46-7148CC9D6497}',
};
// Where installers register runtimes: per machine in the 32-bit view, per user.
export const EDGE_UPDATE = { machine: String.raw`HKLM\Software\Wow6432Node\Microsoft\EdgeUpdate`,
  user: String.raw`HKCU\Software\Microsoft\EdgeUpdate` };
const CLIENT_STATE = { machine: `${EDGE_UPDATE.machine}\\ClientState`, user: `${EDGE_UPDATE.user}\\ClientState` };
export const POLICIES = String.raw`Software\Policies\Microsoft\Edge\WebView2`;

export async function setValue(key, name, value) {
  const done = await reg('add', key, '/v', name, '/t', 'REG_SZ', '/d', value, '/f');
  assert.equal(done.code, 0, `reg add ${key} ${name}: ${JSON.stringify(done)}`);
}

// A stand-in runtime of `version` (four numbers) in `folder`, made from the build's stand-in.
export async function standinAt(folder, version) {
  const made = await run(PYTHON, [STANDIN_VERSION, STANDIN_RUNTIME, folder, version]);
  assert.equal(made.code, 0, `standin_version.py: ${made.stderr}`);
  return folder;
}

// A runtime installed for `channel` ('stable', 'beta', …), per user or per machine, in `folder`: the
// EBWebView value of the channel's ClientState key, which is what the loader reads. The loader
// takes the version from the folder's name, so `folder` ends in it.
export const installRuntime = (channel, folder, { machine = false } = {}) =>
  setValue(`${CLIENT_STATE[machine ? 'machine' : 'user']}\\${CHANNELS[channel]}`, 'EBWebView', windowsPath(folder));

// A WebView2 policy of HKLM (or `root`): `setting`'s value named `name` (a program's file name or
// `*`).
export const setPolicy = (setting, name, value, root = 'HKLM') => setValue(`${root}\\${POLICIES}\\${setting}`, name, value);

// No runtime installed and no policy set, as in a new prefix. A key left behind would point the
// next test at the last one's runtime: a delete that neither removed its key nor found none fails.
export async function forgetRuntimes() {
  for (const key of [...Object.values(EDGE_UPDATE), `HKLM\\${POLICIES}`, `HKCU\\${POLICIES}`]) {
    const done = await reg('delete', key, '/f');
    assert.ok(done.code === 0 || /Unable to find/.test(done.stdout + done.stderr), `reg delete ${key}: ${JSON.stringify(done)}`);
  }
}

// As on Linux (linux-desktop.mjs), with the longer start of a program under Wine. A window Wine
// hides or destroys is waited for, up to 2 s, until a window manager withdraws it (winex11); the
// test's display has none, so every close takes those 2 s.
export const closeWindow = (display, windowId) =>
  closeLinuxWindow(display, windowId, { timeoutMs: START_MS, expectMs: EXPECT.start });
export const waitForWindow = (display, name = 'brambleton', timeoutMs = START_MS, app = undefined) =>
  waitForLinuxWindow(display, name, timeoutMs, app, EXPECT.wine);

// The box is a top-level window titled like the app; closing it as a user would ends the process.
// The box of a failure comes after its report on standard error, and after the app's own windows
// were hidden: a window found before the report could be the app's.
export async function closeTheMessageBox(app) {
  await waitFor(() => / failed at /.test(app.output().stderr) || app.child.exitCode !== null, 'the report', { timeout: START_MS, expect: EXPECT.wine })
    .catch(async (error) => { throw new Error(`${error.message}${await whatWineRuns()}${appOutput(app)}`); });
  if (app.child.exitCode !== null) {
    const { stdout, stderr } = await app.wholeOutput();
    assert.fail(`the process ended (exit code ${app.child.exitCode}) before its box: ${JSON.stringify({ stdout, stderr })}`);
  }
  const box = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
  assert.equal(app.child.exitCode, null, 'the process waits while the box is shown');
  await sleep(300);
  assert.deepEqual(await windowIds(xvfb.display, 'brambleton'), [box], 'one box, nothing else titled brambleton');
  await closeWindow(xvfb.display, box);
}

// On a time-out: what runs in the prefix and what its windows are, to tell a hung program from a
// hung Wine.
async function whatWineRuns() {
  const processes = await run('ps', ['-eo', 'pid,ppid,stat,etimes,args']);
  const wine = processes.stdout.split('\n').filter((line) => /wine|\.exe/i.test(line)).join('\n');
  const tree = await run('xwininfo', ['-root', '-tree'], { DISPLAY: xvfb.display });
  return `\nWine's processes:\n${wine}\nwindows on ${xvfb.display}:\n${tree.stdout}`;
}

// The prefix user's own folder, below C:\users.
function userFolder() {
  const users = join(WINE_AREA, 'prefix', 'drive_c', 'users');
  return join(users, readdirSync(users).find((name) => name !== 'Public'));
}

// The Downloads folder of the prefix's user, as it is named there (a link to a folder of its own).
export const downloadsLink = () => join(userFolder(), 'Downloads');
// The folder itself, where the app's hand-overs land.
export const downloadsFolder = () => realpathSync(downloadsLink());

// The app's own log, in the prefix user's per-user data folder.
export const appLogFile = () => join(userFolder(), 'AppData', 'Local', 'com.brambleton.app', 'brambleton.log');
export const appLogLines = () => (existsSync(appLogFile()) ? readFileSync(appLogFile(), 'utf8').split(/\r?\n/).filter(Boolean) : [])
  .map((line) => line.replace(/^\S+ \S+Z /, ''));

// The stand-in's log, as lines, and the ones that tell of a fault in the program or the stand-in.
export const logLines = (log) => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
export const logFaults = (lines) => lines.filter((line) =>
  /^(at exit: .* holds|wrong thread|unexpected call|nested message loop|response stream not|create environment: this runtime's folder is gone)|too often|malformed/.test(line));

// A fresh log for the stand-in, in a scratch folder.
export const standinLog = () => join(makeTempDir('brambleton-standin-'), 'runtime.log');

// What a page asks of the app's scheme, as the stand-in plays it (see standin_runtime.cpp).
export const PAGE_ORIGIN = 'brambleton://localhost';
export const pageRequest = (path) => ({ method: 'GET', uri: `${PAGE_ORIGIN}${path}` });
// A bridge call with its body, from the app's page unless `origin` says otherwise (null: none).
export function bridgeCall(command, body, { origin = PAGE_ORIGIN, contentType = 'application/json' } = {}) {
  return {
    method: 'POST', uri: `brambleton://ipc.localhost/__bridge/${encodeURIComponent(command)}`,
    ...(origin === null ? {} : { origin }), contentType, ...bodyOf(body),
  };
}
// The download hand-over of the app's page: `body` under `name` (as the query writes it), declaring
// `length` bytes.
export function handOver(name, body, { length = body.length } = {}) {
  return {
    method: 'POST', uri: `brambleton://ipc.localhost/__download?name=${name}&length=${length}`,
    origin: PAGE_ORIGIN, contentType: 'application/octet-stream', ...bodyOf(body),
  };
}
// A body as text, or as bytes; an empty one is no body at all.
const bodyOf = (body) => (typeof body === 'string' ? { body } : { bodyBytes: [...body] });

// The requests file for STANDIN_REQUESTS, beside the stand-in's log: each of `events` (a request
// with its number, or a new window) a line.
function requestsFile(log, events) {
  const file = `${log}.requests`;
  writeFileSync(file, events.map((event) => `${JSON.stringify(event)}\n`).join(''));
  return windowsPath(file);
}

// The requests and new windows of `cases`, in order, each request numbered after the one before;
// and the numbers each case's requests got, by case.
export function numbered(cases) {
  const events = [];
  const numbers = new Map();
  let count = 0;
  for (const played of cases) {
    numbers.set(played, []);
    for (const event of played.plays) {
      if (event.newWindow) {
        events.push(event);
      } else {
        events.push({ number: ++count, ...event });
        numbers.get(played).push(count);
      }
    }
  }
  return { events, numbers };
}

// The stand-in (or a runtime folder of the test's) as the runtime of `program`, where an
// administrator names one: under Wine every program is elevated, so Microsoft's loader reads no
// WEBVIEW2_* variable and no HKCU policy, only the HKLM policies.
export async function useStandin(folder = STANDIN_RUNTIME, program = 'brambleton.exe') {
  await forgetRuntimes();
  await setPolicy('BrowserExecutableFolder', program, windowsPath(folder));
}

// Runs the executable against the stand-in (useStandin first); `env` adds to its environment,
// `requests` are what the page asks once it is shown (none when not given).
export function runAgainstStandin(env = {}, requests = undefined) {
  const log = standinLog();
  const app = runUnderWine(APP, {
    env: {
      STANDIN_RUNTIME_LOG: windowsPath(log),
      ...(requests ? { STANDIN_REQUESTS: requestsFile(log, requests) } : {}),
      ...env,
    },
  });
  return { app, log };
}

// The digest the stand-in logs for each response body.
function fnv1a64(bytes) {
  let hash = 0xcbf29ce484222325n;
  for (const byte of bytes) hash = BigInt.asUintN(64, (hash ^ BigInt(byte)) * 0x100000001b3n);
  return hash.toString(16).padStart(16, '0');
}
export const digestOf = (bytes) => `${bytes.length} bytes fnv1a64 ${fnv1a64(bytes)}`;

// The responses the stand-in logged, by the number of their request: status line, headers
// (names in lower case), body and its digest.
export function responses(lines, log) {
  const found = new Map();
  for (const line of lines) {
    const match = /^response (\d+) (status|header|body) (.*)$/.exec(line);
    if (!match) continue;
    const number = Number(match[1]);
    if (!found.has(number)) found.set(number, { headers: new Map(), body: readFileSync(`${log}.body-${number}`) });
    const entry = found.get(number);
    if (match[2] === 'status') entry.status = match[3];
    if (match[2] === 'body') entry.digest = match[3];
    if (match[2] === 'header') {
      const [name, ...value] = match[3].split(': ');
      entry.headers.set(name.toLowerCase(), value.join(': '));
    }
  }
  return found;
}
