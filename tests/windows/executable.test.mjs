// The Windows executable under Wine, on a real X display: how it starts and every way it stops.
// Wine has no WebView2 runtime, so the app must fail there as on a Windows machine without one:
// a message box for the user, then the report on standard error and exit code 101. Given the
// build's stand-in runtime, it must set up its window and web view as the runtime's contract says.
import assert from 'node:assert/strict';
import {
  copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, symlinkSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { ROOT } from '../support/app.mjs';
import { closeWindow, runApp, startXvfb, waitForWindow, windowIds, windowInfo } from '../support/linux-desktop.mjs';
import { makeTempDir, run, sleep, waitFor } from '../support/processes.mjs';

const BUILD = process.env.BRAMBLETON_WINDOWS_BUILD_DIR || join(ROOT, 'build-windows');
const APP = join(BUILD, 'brambleton.exe');
const FAULT_APP = join(BUILD, 'tests', 'brambleton_fault_app.exe');
const WINE = join(ROOT, 'shell', 'cmake', 'wine.sh');
const WINE_AREA = join(BUILD, 'wine');
const STANDIN_RUNTIME = join(BUILD, 'tests', 'standin-runtime');
const RECORD_OPENED = join(BUILD, 'tests', 'record_opened.exe');
const WINDOW_QUERY = join(BUILD, 'tests', 'window_query.exe');

// A program's start under Wine: the first window in a new prefix waits for Wine to set up its
// desktop and fonts, which on a new or busy machine takes far longer than any later start. Each
// wait ends as soon as its window, page or log line is there.
const START_MS = 120_000;

const windowsPath = (path) => `Z:${path.replaceAll('/', '\\')}`;

const at = String.raw`failed at [^\n]+:\d+:\d+:\n`;
const report = (thread, message) => new RegExp(String.raw`^thread '${thread}' ${at}${message}\n$`);

// Standard error is a text stream on Windows: its lines end in CR LF.
// Line ends as Windows writes them, and without what Wine itself writes: when the process ends
// while one of its threads waits in Wine's server, Wine may add "wine client error:…" to the
// program's standard error, which real Windows never does.
const withoutWineDiagnostics = (text) => text.replace(/^wine client error:[^\n]*(\n|$)/gm, '');
const normalised = (end) => ({
  ...end,
  stdout: end.stdout.replaceAll('\r\n', '\n'),
  stderr: withoutWineDiagnostics(end.stderr.replaceAll('\r\n', '\n')),
});

let xvfb;

before(async () => {
  xvfb = await startXvfb();
  const started = await run('/bin/bash', [WINE, WINE_AREA, 'start'], { DISPLAY: xvfb.display });
  assert.equal(started.code, 0, `wine prefix: ${started.stderr}`);
});

after(async () => {
  await run('/bin/bash', [WINE, WINE_AREA, 'stop']);
  await xvfb?.stop();
});

function runUnderWine(executable, { args = [], env = {} } = {}) {
  return runApp('/bin/bash', { display: xvfb.display, env, args: [WINE, WINE_AREA, 'run', executable, ...args] });
}

// The box is a top-level window titled like the app; closing it as a user would ends the process.
async function closeTheMessageBox(app) {
  const box = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
  assert.equal(app.child.exitCode, null, 'the process waits while the box is shown');
  await sleep(300);
  assert.deepEqual(await windowIds(xvfb.display, 'brambleton'), [box], 'one box, nothing else titled brambleton');
  await closeWindow(xvfb.display, box);
}

const runtimeMissing = report('main', String.raw`Failed to setup app: the Microsoft Edge WebView2 Runtime was not found: [^\n]+`);

describe('without a WebView2 runtime', { timeout: 300_000 }, () => {
  const cases = [
    { name: 'the user is told in a message box, then the setup fails with 101', args: [] },
    { name: 'arguments of any kind change nothing', args: ['--help', '-x', 'C:\\saves\\Key.sav', '도란솔', ''] },
  ];
  for (const { name, args } of cases) {
    test(name, async () => {
      const app = runUnderWine(APP, { args });
      try {
        await closeTheMessageBox(app);
        const end = normalised(await app.exit);
        assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
        assert.equal(end.stdout, '');
        assert.match(end.stderr, runtimeMissing);
        assert.match(end.stderr, /no installed runtime is registered/);
      } finally {
        await app.stop();
      }
    });
  }

  test("the runtime's own folder override is honoured, and a folder without the runtime is refused", async () => {
    const folder = makeTempDir('brambleton-no-runtime-');
    mkdirSync(join(folder, 'EBWebView', 'x64'), { recursive: true });
    const folderPath = windowsPath(folder);
    const app = runUnderWine(APP, { env: { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: folderPath } });
    try {
      await closeTheMessageBox(app);
      const end = normalised(await app.exit);
      assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
      assert.match(end.stderr, runtimeMissing);
      assert.ok(end.stderr.includes(`WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names ${folderPath}, which holds no ` +
        'EBWebView\\x64\\EmbeddedBrowserWebView.dll'), end.stderr);
    } finally {
      await app.stop();
    }
  });
});

describe('fatal start-up paths', { timeout: 300_000 }, () => {
  const cases = [
    {
      fault: 'thread',
      stderr: report('main', String.raw`unable to create thread with 8MiB stack: [^\n]+`),
    },
    {
      fault: 'context',
      stderr: new RegExp(String.raw`^thread 'builds the generated app context' ${at}` +
        String.raw`the package version "0\.1" is not a semantic version\n` +
        String.raw`the generated app context failed during creation\n$`),
    },
    {
      fault: 'host',
      stderr: report('main', String.raw`error while running the application: cannot enter a single-threaded COM apartment: [^\n]+`),
    },
    {
      fault: 'window', messageBox: true,
      stderr: report('main', String.raw`Failed to setup app: the page "missing\.html" is not in the embedded page table`),
    },
  ];
  for (const { fault, stderr, messageBox } of cases) {
    test(`${fault}: its report and exit code 101`, async () => {
      const app = runUnderWine(FAULT_APP, { args: [fault] });
      try {
        if (messageBox) await closeTheMessageBox(app);
        const end = normalised(await app.exit);
        assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
        assert.equal(end.stdout, '');
        assert.match(end.stderr, stderr);
      } finally {
        await app.stop();
      }
    });
  }
});

const DOWNLOAD_FAILED = '⚠️ 파일을 저장하지 못했어요';

// The Downloads folder of the prefix's user, where the app's hand-overs land.
function downloadsFolder() {
  const users = join(WINE_AREA, 'prefix', 'drive_c', 'users');
  const user = readdirSync(users).find((name) => name !== 'Public');
  return realpathSync(join(users, user, 'Downloads'));
}

// The digest the stand-in logs for each response body.
function fnv1a64(bytes) {
  let hash = 0xcbf29ce484222325n;
  for (const byte of bytes) hash = BigInt.asUintN(64, (hash ^ BigInt(byte)) * 0x100000001b3n);
  return hash.toString(16).padStart(16, '0');
}

// The responses the stand-in logged, by number: status line, headers and body.
function responses(lines, log) {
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

// The prefix's handler for https URLs, as the system's opener finds it, replaced while the app runs
// against the stand-in: a browser started from a test must never reach the network.
const HTTPS_HANDLER = String.raw`HKLM\Software\Classes\https\shell\open\command`;
async function handleHttpsWith(command) {
  const reg = (...args) => run('/bin/bash', [WINE, WINE_AREA, 'run', 'reg', ...args]);
  const query = await reg('query', HTTPS_HANDLER, '/ve');
  const previous = /REG_SZ\s+(.*)$/m.exec(query.stdout)?.[1]?.trimEnd();
  const set = async (value) => {
    const done = await reg('add', HTTPS_HANDLER, '/ve', '/d', value, '/f');
    assert.equal(done.code, 0, `reg add: ${done.stderr}`);
  };
  await set(command);
  return () => (previous === undefined ? reg('delete', HTTPS_HANDLER, '/f') : set(previous));
}

// The stand-in logs what the executable does to it, one line per event (see standin_runtime.cpp).
describe('against a stand-in WebView2 runtime', { timeout: 300_000 }, () => {
  let restoreHandler;
  before(async () => {
    restoreHandler = await handleHttpsWith(`"${windowsPath(RECORD_OPENED)}" "%1"`);
  });
  after(async () => {
    await restoreHandler?.();
  });

  test('the window gets its web view and its page, and closing it ends with 0, every reference released', async () => {
    const log = join(makeTempDir('brambleton-standin-'), 'runtime.log');
    const opened = `${log}.opened`;
    const downloads = downloadsFolder();
    const saved = ['Key.sav', 'Key (1).sav'].map((name) => join(downloads, name));
    for (const file of saved) rmSync(file, { force: true });
    rmSync(appLogFile(), { force: true });
    const app = runUnderWine(APP, {
      env: {
        WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: windowsPath(STANDIN_RUNTIME),
        STANDIN_RUNTIME_LOG: windowsPath(log),
        STANDIN_OPEN_WITH: windowsPath(RECORD_OPENED),
        OPENED_LOG: windowsPath(opened),
      },
    });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      const played = 'requests answered';
      await waitFor(() => existsSync(log) && readFileSync(log, 'utf8').includes(played), 'the stand-in to play navigations', START_MS);
      // A download that cannot be stored is shown to the user once the event loop has it.
      const box = await waitForWindow(xvfb.display, DOWNLOAD_FAILED, START_MS, app);
      await closeWindow(xvfb.display, box);
      await waitFor(async () => (await windowIds(xvfb.display, DOWNLOAD_FAILED)).length === 0, 'the box to close', 10_000);
      // Back from the page's maximise toggle; the X server may learn of the last resize a moment later.
      let shown;
      await waitFor(async () => {
        shown = await windowInfo(xvfb.display, window);
        return shown.width === 800 && shown.height === 600;
      }, 'the window at 800 × 600 on the X server', 5_000).catch(() => {});
      assert.deepEqual(shown, { name: 'brambleton', width: 800, height: 600, mapped: true });
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      assert.equal(end.stdout, '');
      assert.equal(end.stderr, '');

      const lines = readFileSync(log, 'utf8').split('\n').filter(Boolean);
      const has = (line) => assert.ok(lines.includes(line), `"${line}" in the log:\n${lines.join('\n')}`);
      const at = (line) => lines.indexOf(line);
      has('create environment: runtime type 1, check running instance true, apartment single-threaded');
      assert.ok(lines.some((line) => /^user data folder C:\\users\\[^\\]+\\AppData\\Local\\com\.brambleton\.app$/i.test(line)),
        lines.join('\n'));
      has('default background FF1A0800');
      has('options: scheme brambleton secure true authority true origins brambleton://localhost');
      has('controller for the window "brambleton", client area 800x600');
      has('controller bounds 0,0 800x600');
      has('controller visible true');
      has('setting AreDevToolsEnabled false');
      // No browser keys (reload, print, find) and no zoom keys, as the window's configuration has them.
      has('setting AreBrowserAcceleratorKeysEnabled false');
      has('setting IsZoomControlEnabled false');

      // The scripts (the two global ones, the download hand-over and the opener's link clicks)
      // before the page, all taken.
      const scripts = lines.filter((line) => /^script \d+ added/.test(line));
      assert.equal(scripts.length, 4, lines.join('\n'));
      const navigated = 'navigate brambleton://localhost/index.html with 4 of 4 scripts taken';
      has(navigated);
      assert.ok(at(navigated) > at(scripts.at(-1)));
      has('navigation brambleton://localhost/index.html allowed');
      has('navigation https://example.com/elsewhere cancelled');
      has('navigation file:///C:/users/player/Documents/Key.sav cancelled');

      // Both hosts of the app's scheme are served, before the page is loaded.
      for (const host of ['localhost', 'ipc.localhost']) {
        has(`resource filter brambleton://${host}/* context 0`);
        assert.ok(at(`resource filter brambleton://${host}/* context 0`) < at(navigated), host);
      }
      has('resource handler added');

      const answered = responses(lines, log);
      const digestOf = (bytes) => `${bytes.length} bytes fnv1a64 ${fnv1a64(bytes)}`;
      const page = readFileSync(join(ROOT, 'src', 'index.html'));
      const font = readFileSync(join(ROOT, 'src', 'fonts', 'jua-400.woff2'));
      const expected = [
        { number: 1, status: '200 OK', type: 'text/html; charset=utf-8', body: page },
        { number: 2, status: '200 OK', type: 'font/woff2', body: font },
        { number: 3, status: '404 Not Found', type: 'text/plain; charset=utf-8', body: Buffer.from('Not Found') },
      ];
      for (const { number, status, type, body } of expected) {
        const response = answered.get(number);
        assert.ok(response, `response ${number} in the log:\n${lines.join('\n')}`);
        assert.equal(response.status, status, `response ${number}`);
        assert.equal(response.headers.get('content-type'), type, `response ${number}`);
        assert.equal(response.headers.get('cache-control'), 'no-store', `response ${number}`);
        assert.ok(response.body.equals(body), `response ${number}: the body byte for byte`);
        assert.equal(response.digest, digestOf(body), `response ${number}`);
        assert.equal(response.headers.has('access-control-allow-origin'), false, `response ${number}`);
      }
      assert.match(answered.get(1).headers.get('link') ?? '', /<\/fonts\/fonts\.css>; rel=preload; as=style/);

      // The bridge answers the app's own page, with leave to read the reply; a foreign one is refused.
      const greeted = answered.get(4);
      assert.equal(greeted.status, '200 OK');
      assert.equal(greeted.headers.get('access-control-allow-origin'), 'brambleton://localhost');
      assert.equal(JSON.parse(greeted.body.toString('utf8')), "Hello, 도란! You've been greeted from C++!");
      for (const number of [5, 9]) {  // a foreign origin, and none at all
        const refused = answered.get(number);
        assert.notEqual(refused.status, '200 OK', `response ${number}`);
        assert.equal(refused.headers.has('access-control-allow-origin'), false, `response ${number}`);
        assert.ok(!refused.body.toString('utf8').includes('greeted'), refused.body.toString('utf8'));
      }
      const preflight = answered.get(10);
      assert.equal(preflight.status, '204 No Content');
      assert.equal(preflight.headers.get('access-control-allow-origin'), 'brambleton://localhost');
      assert.equal(preflight.headers.get('access-control-allow-methods'), 'POST');
      assert.equal(preflight.headers.get('access-control-allow-headers'), 'Content-Type');
      assert.equal(preflight.body.length, 0);

      // The bridge's texts, byte for byte as the page gets them on Linux: arguments of every shape,
      // then a group command the table admits, one it denies, and the admitted one from elsewhere.
      const GREETING = (name) => `Hello, ${name}! You've been greeted from C++!`;
      const INVALID = (why) => `invalid args \`name\` for command \`greet\`: ${why}`;
      const MISSING = INVALID('command greet missing required key name');
      const NOT_A_STRING = (what) => INVALID(`invalid type: ${what}, expected a borrowed string`);
      const calls = [
        [true, GREETING('')],
        [true, GREETING('Ada')],
        [true, GREETING('q"uo\'te \\ back\nnew\tline 도란솔 \u0000')],
        [false, MISSING], [false, MISSING], [false, MISSING], [false, MISSING], [false, MISSING],
        [false, NOT_A_STRING('null')],
        [false, NOT_A_STRING('integer `5`')],
        [false, NOT_A_STRING('integer `-7`')],
        [false, NOT_A_STRING('boolean `true`')],
        [false, NOT_A_STRING('floating point `1.5`')],
        [false, NOT_A_STRING('sequence')],
        [false, NOT_A_STRING('map')],
        [false, INVALID('command greet expected a value for key name but the IPC call used a bytes payload')],
        [true, '0.1.0'],
        [false, 'Command plugin:window|set_title not allowed by ACL'],
      ];
      calls.forEach(([ok, value], index) => {
        const number = 11 + index;
        const reply = answered.get(number);
        assert.ok(reply, `response ${number} in the log:\n${lines.join('\n')}`);
        assert.equal(reply.status, ok ? '200 OK' : '400 Bad Request', `response ${number}`);
        assert.equal(reply.headers.get('content-type'), 'application/json', `response ${number}`);
        assert.equal(reply.headers.get('access-control-allow-origin'), 'brambleton://localhost', `response ${number}`);
        assert.equal(JSON.parse(reply.body.toString('utf8')), value, `response ${number}`);
      });
      for (const number of [29, 30]) {  // the version asked by a foreign page, and by no page at all
        const refused = answered.get(number);
        assert.equal(refused.status, '400 Bad Request', `response ${number}`);
        assert.equal(refused.headers.has('access-control-allow-origin'), false, `response ${number}`);
        assert.equal(JSON.parse(refused.body.toString('utf8')), 'Command plugin:app|version not allowed by ACL');
      }
      // The window group, answered from the Win32 window as the Linux shell answers from its own.
      const windowCalls = [
        'brambleton', { width: 800, height: 600 }, 1, true, true, true, false, false, 'brambleton',
      ];
      windowCalls.forEach((value, index) => {
        const number = 31 + index;
        const reply = answered.get(number);
        assert.ok(reply, `response ${number} in the log:\n${lines.join('\n')}`);
        assert.equal(reply.status, '200 OK', `response ${number}: ${reply.body}`);
        assert.deepEqual(JSON.parse(reply.body.toString('utf8')), value, `response ${number}`);
      });
      // Maximised and back by the page's toggle, the web view following the client area.
      const toggled = [40, 41, 42, 43, 44, 45].map((number) => {
        const reply = answered.get(number);
        assert.equal(reply?.status, '200 OK', `response ${number}: ${reply?.body}`);
        return JSON.parse(reply.body.toString('utf8'));
      });
      assert.equal(toggled[0], null);
      assert.equal(toggled[1], true);
      assert.ok(toggled[2].width > 800 && toggled[2].height > 600, JSON.stringify(toggled[2]));
      assert.deepEqual(toggled.slice(3), [null, false, { width: 800, height: 600 }]);
      const bounds = lines.filter((line) => line.startsWith('controller bounds '));
      assert.equal(bounds.at(-1), 'controller bounds 0,0 800x600');
      assert.ok(bounds.includes(`controller bounds 0,0 ${toggled[2].width}x${toggled[2].height}`), bounds.join('\n'));
      // The opener: the system's handler gets the URL as one argument, a named program exactly
      // the URL, and a URL outside the scope opens nothing.
      for (const number of [46, 47]) {
        assert.equal(answered.get(number).status, '200 OK', `response ${number}: ${answered.get(number).body}`);
        assert.equal(JSON.parse(answered.get(number).body.toString('utf8')), null, `response ${number}`);
      }
      assert.equal(answered.get(48).status, '400 Bad Request');
      assert.equal(JSON.parse(answered.get(48).body.toString('utf8')),
        'Not allowed to open url file:///C:/windows/system32/calc.exe');
      assert.equal(answered.size, 48, lines.join('\n'));
      // A request the program's filters do not cover never reaches it.
      has('request 49 brambleton://elsewhere.localhost/index.html outside every filter: not raised');
      // The opener's calls are answered through the runtime's deferral, off its event.
      for (const number of [46, 47, 48]) {
        has(`request ${number} deferred`);
        has(`request ${number} completed`);
      }
      // New windows: every one refused at the runtime; the web link the user opened goes to the
      // opener, nothing else is opened.
      has('new window handler added');
      for (const line of [
        'new window https://example.com/new-window (user) refused',
        'new window https://example.com/popup (script) refused',
        'new window file:///C:/windows/system32/calc.exe (user) refused',
        'new window brambleton://localhost/index.html (user) refused',
      ]) has(line);
      assert.ok(!lines.some((line) => line.endsWith('opened by the runtime')), lines.join('\n'));
      await waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8').split('end\n').length === 4,
        'the three programs the opener started', 10_000);
      const starts = readFileSync(opened, 'utf8').split('end\n').filter(Boolean).map((entry) => entry.split('\n').filter(Boolean));
      const url = 'https://example.com/guide?q="x y"';
      const recorder = windowsPath(RECORD_OPENED);
      assert.deepEqual(starts.map((start) => start.slice(1)).sort(), [
        [`argument ${url}`],
        ['argument https://example.com/guide?q=%22x%20y%22'],
        ['argument https://example.com/new-window'],
      ].sort(), starts.join('\n'));
      const byHandler = starts.find((start) => start[1].includes('%22'));
      assert.equal(byHandler[0], `command line "${recorder}" "https://example.com/guide?q=%22x%20y%22"`);
      const newWindow = starts.find((start) => start[1].includes('new-window'));
      assert.equal(newWindow[0], `command line "${recorder}" "https://example.com/new-window"`);
      const byName = starts.find((start) => start[1] === `argument ${url}`);
      assert.equal(byName[0], `command line ${recorder} "https://example.com/guide?q=\\"x y\\""`);

      // Two hand-overs of the same name in the same moment: both are stored off the runtime's
      // thread, the second asked before the first is answered, and neither overwrites the other.
      for (const number of [6, 7, 8]) has(`request ${number} deferred`);
      assert.ok(at('request 7 deferred') < Math.min(at('request 6 completed'), at('request 7 completed')), lines.join('\n'));
      const everyByte = Buffer.from(Array.from({ length: 256 }, (_, value) => value));
      const backwards = Buffer.from(everyByte).reverse();
      for (const number of [6, 7]) {
        assert.equal(answered.get(number).status, '200 OK', `response ${number}`);
        assert.equal(answered.get(number).body.toString('utf8'), 'null', `response ${number}`);
      }
      const stored = saved.map((file) => readFileSync(file));
      assert.ok(stored.some((bytes) => bytes.equals(everyByte)) && stored.some((bytes) => bytes.equals(backwards)),
        'each hand-over in a file of its own, every byte');
      assert.ok(!existsSync(join(downloads, 'Key (2).sav')));
      assert.equal(answered.get(8).status, '500 Internal Server Error');
      assert.equal(answered.get(8).body.toString('utf8'), '"not saved"');
      for (const file of saved) rmSync(file, { force: true });

      // Closed, then every object the runtime handed out released by the program, and no handler
      // left with the runtime.
      has('controller closed');
      for (const object of ['environment', 'controller', 'web view', 'settings', 'request', 'request headers',
        'request arguments', 'response', 'deferral', 'new window arguments']) {
        has(`${object} released`);
        assert.ok(at(`${object} released`) > at(navigated), object);
      }
      has('at exit: 0 handler references held by the runtime');
      assert.deepEqual(logFaults(lines), []);

      // The app's own log: a line per start-up step, the header names of the first bridge call.
      const logged = appLogLines();
      const runtimeFolder = windowsPath(STANDIN_RUNTIME);
      for (const line of [
        'start: brambleton 0.1.0, Windows',
        `override: runtime folder ${runtimeFolder}, from the environment variable WEBVIEW2_BROWSER_EXECUTABLE_FOLDER`,
        `runtime: a fixed version, ${runtimeFolder}, found by the environment variable WEBVIEW2_BROWSER_EXECUTABLE_FOLDER`,
        'environment: created, browser version 138.0.3351.48',
        'web view: created in the window "main"',
        'navigation: starting brambleton://localhost/index.html',
        'navigation: cancelled https://example.com/elsewhere',
        'first bridge request, header names: Origin Content-Type',
      ]) assert.ok(logged.includes(line), `"${line}" in the app's log:\n${logged.join('\n')}`);
    } finally {
      await app.stop();
    }
  });

  test('requests without an Origin header: refused, and the header names the engine sent are logged', async () => {
    rmSync(appLogFile(), { force: true });
    const log = join(makeTempDir('brambleton-standin-'), 'runtime.log');
    const app = runUnderWine(APP, {
      env: {
        WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: windowsPath(STANDIN_RUNTIME),
        STANDIN_RUNTIME_LOG: windowsPath(log),
        STANDIN_NO_ORIGIN: '1',
      },
    });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('requests answered'), 'the requests', START_MS);
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      const answered = responses(logLines(log), log);
      assert.notEqual(answered.get(4).status, '200 OK', 'greet without an Origin is remote');
      for (const number of [6, 7]) assert.notEqual(answered.get(number).status, '200 OK', `hand-over ${number}`);
      const logged = appLogLines();
      assert.ok(logged.includes('first bridge request, header names: Content-Type'), logged.join('\n'));
      assert.deepEqual(logFaults(logLines(log)), []);
    } finally {
      await app.stop();
    }
  });

  // A body lost or cut short between page and program must never become a file the player copies
  // over the game's own: refused without a message box (the page tells the player), logged.
  test('hand-overs whose body does not arrive whole: no file, a refusal that is not 500, the log line', async () => {
    rmSync(appLogFile(), { force: true });
    const log = join(makeTempDir('brambleton-standin-'), 'runtime.log');
    const downloads = downloadsFolder();
    const before = readdirSync(downloads);
    const app = runUnderWine(APP, {
      env: {
        WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: windowsPath(STANDIN_RUNTIME),
        STANDIN_RUNTIME_LOG: windowsPath(log),
        STANDIN_BROKEN_HANDOVERS: '1',
      },
    });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('requests answered'), 'the requests', START_MS);
      assert.deepEqual(await windowIds(xvfb.display, DOWNLOAD_FAILED), [], 'no message box');
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      const answered = responses(logLines(log), log);
      for (const number of [1, 2]) {  // no content stream at all; a stream that ends after 100 bytes
        const refused = answered.get(number);
        assert.equal(refused?.status, '400 Bad Request', `response ${number}`);
        assert.equal(refused.headers.get('access-control-allow-origin'), 'brambleton://localhost', 'the page may read it');
      }
      assert.deepEqual(readdirSync(downloads), before, 'nothing stored');
      const logged = appLogLines();
      for (const line of ['download refused: declared length 256, received 0 bytes',
        'download refused: declared length 256, received 100 bytes']) {
        assert.ok(logged.includes(line), `"${line}" in the app's log:\n${logged.join('\n')}`);
      }
      assert.ok(!logged.some((line) => line.startsWith('download not saved')), 'nothing shown to the player');
      assert.deepEqual(logFaults(logLines(log)), []);
    } finally {
      await app.stop();
    }
  });

  test('a Downloads folder that cannot be written: every hand-over shown as failed, no file anywhere', async () => {
    const log = join(makeTempDir('brambleton-standin-'), 'runtime.log');
    const users = join(WINE_AREA, 'prefix', 'drive_c', 'users');
    const folder = join(users, readdirSync(users).find((name) => name !== 'Public'), 'Downloads');
    const home = realpathSync(folder);
    const link = lstatSync(folder).isSymbolicLink() ? readlinkSync(folder) : null;
    assert.ok(link, 'the prefix links Downloads to a folder of its own');
    const before = readdirSync(home);
    rmSync(folder);
    writeFileSync(folder, 'not a folder');
    const app = runUnderWine(APP, {
      env: { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: windowsPath(STANDIN_RUNTIME), STANDIN_RUNTIME_LOG: windowsPath(log) },
    });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => existsSync(log) && readFileSync(log, 'utf8').includes('requests answered'), 'the requests', START_MS);
      let boxes = 0;
      for (;;) {
        const shown = await windowIds(xvfb.display, DOWNLOAD_FAILED);
        if (shown.length === 0) {
          await sleep(1000);
          if ((await windowIds(xvfb.display, DOWNLOAD_FAILED)).length === 0) break;
          continue;
        }
        await closeWindow(xvfb.display, shown[0]);
        boxes += 1;
        await waitFor(async () => !(await windowIds(xvfb.display, DOWNLOAD_FAILED)).includes(shown[0]), 'the box to close', 10_000);
      }
      assert.equal(boxes, 3, 'one message for each hand-over');
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);

      const lines = readFileSync(log, 'utf8').split('\n').filter(Boolean);
      const answered = responses(lines, log);
      for (const number of [6, 7, 8]) {
        assert.equal(answered.get(number).status, '500 Internal Server Error', `response ${number}`);
        assert.equal(answered.get(number).body.toString('utf8'), '"not saved"', `response ${number}`);
      }
      assert.equal(readFileSync(folder, 'utf8'), 'not a folder');
      assert.deepEqual(readdirSync(home), before);
    } finally {
      await app.stop();
      rmSync(folder, { force: true });
      symlinkSync(link, folder);
    }
  });
});

// The app's own log, in the prefix user's per-user data folder.
function appLogFile() {
  const users = join(WINE_AREA, 'prefix', 'drive_c', 'users');
  const user = readdirSync(users).find((name) => name !== 'Public');
  return join(users, user, 'AppData', 'Local', 'com.brambleton.app', 'brambleton.log');
}
const appLogLines = () => (existsSync(appLogFile()) ? readFileSync(appLogFile(), 'utf8').split(/\r?\n/).filter(Boolean) : [])
  .map((line) => line.replace(/^\S+ \S+Z /, ''));

// The stand-in's log, as lines.
const logLines = (log) => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
const logFaults = (lines) => lines.filter((line) =>
  /^(at exit: .* holds|wrong thread|unexpected call|nested message loop|response stream not|create environment: this runtime's folder is gone)|too often|malformed header/.test(line));

// Runs the executable against the stand-in with the page making no requests; `env` adds to it.
function runAgainstStandin(env = {}) {
  const log = join(makeTempDir('brambleton-standin-'), 'runtime.log');
  const app = runUnderWine(APP, {
    env: {
      WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: windowsPath(STANDIN_RUNTIME),
      STANDIN_RUNTIME_LOG: windowsPath(log),
      STANDIN_NO_REQUESTS: '1',
      ...env,
    },
  });
  return { app, log };
}

const E_FAIL = '0x80004005';
const E_ACCESSDENIED = '0x80070005';
const ERROR_INVALID_STATE = '0x8007139F';  // HRESULT_FROM_WIN32(5023)

describe('creating the web view as the runtime documents it', { timeout: 300_000 }, () => {
  test('closing the window while its web view is being created ends quietly with 0', async () => {
    const { app, log } = runAgainstStandin({ STANDIN_HOLD_CONTROLLER: '1' });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('controller creation held'), 'the creation under way', START_MS);
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      assert.equal(end.stderr, '', 'no failure report');
      const lines = logLines(log);
      assert.ok(lines.includes('controller creation aborted inside DestroyWindow'), lines.join('\n'));
      assert.ok(lines.includes('at exit: 0 handler references held by the runtime'), lines.join('\n'));
      assert.deepEqual(logFaults(lines), []);
    } finally {
      await app.stop();
    }
  });

  // A failed creation is tried once more from a new environment, unless the runtime says a
  // browser with other options runs on the folder; a second failure is the user's to see.
  const cases = [
    { name: 'an environment that fails once', fail: `environment:${E_FAIL}`, environments: 2, controllers: 1 },
    { name: 'a web view that fails once', fail: `controller:${E_FAIL}`, environments: 2, controllers: 2 },
    {
      name: 'an environment refused for its options (ERROR_INVALID_STATE), never tried again',
      fail: `environment:${ERROR_INVALID_STATE}`, environments: 1, controllers: 0,
      stderr: /Failed to setup app: cannot start the Microsoft Edge WebView2 Runtime: [^\n]*\[0x8007139F\]\n$/,
    },
    {
      name: 'a web view refused for its options (ERROR_INVALID_STATE), never tried again',
      fail: `controller:${ERROR_INVALID_STATE}`, environments: 1, controllers: 1,
      stderr: /Failed to setup app: cannot create the web view of the window "main": [^\n]*\[0x8007139F\]\n$/,
    },
    {
      name: 'a user data folder the runtime may not use: the folder named',
      fail: `environment:${E_ACCESSDENIED},environment:${E_ACCESSDENIED}`, environments: 2, controllers: 0,
      stderr: /Failed to setup app: cannot start the Microsoft Edge WebView2 Runtime: the folder C:\\users\\[^\\]+\\AppData\\Local\\com\.brambleton\.app cannot be used for the runtime's data: [^\n]*\[0x80070005\]\n$/i,
    },
    {
      name: 'a web view that fails twice',
      fail: `controller:${E_FAIL},controller:${E_FAIL}`, environments: 2, controllers: 2,
      stderr: /Failed to setup app: cannot create the web view of the window "main": [^\n]*\[0x80004005\]\n$/,
    },
  ];
  for (const { name, fail, environments, controllers, stderr } of cases) {
    test(name, async () => {
      const { app, log } = runAgainstStandin({ STANDIN_FAIL_CREATION: fail });
      try {
        if (stderr) {
          await closeTheMessageBox(app);
        } else {
          const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
          await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', START_MS);
          await closeWindow(xvfb.display, window);
        }
        const end = normalised(await app.exit);
        assert.equal(end.code, stderr ? 101 : 0, `exit code (stderr: ${end.stderr})`);
        if (stderr) assert.match(end.stderr, stderr);
        else assert.equal(end.stderr, '');
        const lines = logLines(log);
        const count = (pattern) => lines.filter((line) => pattern.test(line)).length;
        assert.equal(count(/^create environment:/), environments, lines.join('\n'));
        assert.equal(count(/^controller for the window/), controllers, lines.join('\n'));
        assert.equal(count(/^navigate brambleton:\/\/localhost\/index\.html/), stderr ? 0 : 1, lines.join('\n'));
        // A fatal end leaves what it holds to the process's end; anything else is a fault.
        assert.deepEqual(logFaults(lines).filter((line) => !(stderr && line.startsWith('at exit:'))), []);
      } finally {
        await app.stop();
      }
    });
  }
});

// The runtime's processes may end under the app (an update, a crash, a GPU reset): the window
// shows its page again, and a runtime that cannot stay up is the user's to hear about.
describe("the runtime's processes failing", { timeout: 300_000 }, () => {
  const BROWSER = 0, RENDERER = 1, UNRESPONSIVE = 2, GPU = 6;

  test('a renderer gone or hung is reloaded, a browser gone is started again on the same window', async () => {
    const { app, log } = runAgainstStandin({
      STANDIN_PROCESS_FAILURES: [RENDERER, UNRESPONSIVE, GPU, BROWSER].join(','),
    });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page again', START_MS)
        .catch((error) => { throw new Error(`${error.message}\n${logLines(log).join('\n')}`); });
      assert.deepEqual(await windowIds(xvfb.display, 'brambleton'), [window], 'the same window, and no other');
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      assert.equal(end.stderr, '');
      const lines = logLines(log);
      const count = (pattern) => lines.filter((line) => pattern.test(line)).length;
      assert.equal(count(/^reload$/), 2, lines.join('\n'));  // the renderer's two failures, not the GPU's
      assert.equal(count(/^create environment:/), 2, lines.join('\n'));
      assert.equal(count(/^controller for the window "brambleton"/), 2, lines.join('\n'));
      assert.equal(count(/^navigate brambleton:\/\/localhost\/index\.html/), 2, lines.join('\n'));
      const gone = lines.indexOf(`process failed: kind ${BROWSER}`);
      const closed = lines.indexOf('controller closed');
      const created = lines.findLastIndex((line) => line.startsWith('create environment:'));
      assert.ok(gone < closed && closed < created, lines.join('\n'));
      assert.ok(!lines.includes('reload after the browser process ended'), lines.join('\n'));
      assert.ok(lines.includes('at exit: 0 handler references held by the runtime'), lines.join('\n'));
      assert.deepEqual(logFaults(lines), []);
    } finally {
      await app.stop();
    }
  });

  test('a fourth browser failure within a minute: the failure message and 101, not a loop', async () => {
    const { app, log } = runAgainstStandin({
      STANDIN_PROCESS_FAILURES: [BROWSER, BROWSER, BROWSER, BROWSER, BROWSER, BROWSER].join(','),
    });
    try {
      await closeTheMessageBox(app);
      const end = normalised(await app.exit);
      assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
      assert.match(end.stderr, report('main', String.raw`Failed to setup app: the Microsoft Edge WebView2 Runtime's browser process ended 4 times within a minute`));
      const lines = logLines(log);
      assert.equal(lines.filter((line) => line.startsWith('create environment:')).length, 4, lines.join('\n'));
      assert.equal(lines.filter((line) => line === `process failed: kind ${BROWSER}`).length, 4, lines.join('\n'));
    } finally {
      await app.stop();
    }
  });
});

// Per-monitor DPI awareness: the window is 800 × 600 in 96-DPI units on a monitor of any scale,
// and follows the size the system suggests when the scale changes.
describe('high DPI', { timeout: 300_000 }, () => {
  const DESKTOP = String.raw`HKCU\Control Panel\Desktop`;
  const reg = (...args) => run('/bin/bash', [WINE, WINE_AREA, 'run', 'reg', ...args]);

  test('at 150 % the window starts 1200 × 900 and reports a scale of 1.5', async () => {
    const set = await reg('add', DESKTOP, '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', '144', '/f');
    assert.equal(set.code, 0, `reg add: ${set.stderr}`);
    const { app, log } = runAgainstStandin({ STANDIN_ASK_SCALE: '1' });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', START_MS);
      const shown = await windowInfo(xvfb.display, window);
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      const lines = logLines(log);
      assert.ok(lines.includes('controller for the window "brambleton", client area 1200x900'), lines.join('\n'));
      assert.ok(lines.includes('controller bounds 0,0 1200x900'), lines.join('\n'));
      assert.deepEqual([shown.width, shown.height], [1200, 900], 'measured on the X server');
      const scale = responses(lines, log).get(1);
      assert.equal(scale?.status, '200 OK', lines.join('\n'));
      assert.equal(JSON.parse(scale.body.toString('utf8')), 1.5);
      assert.deepEqual(logFaults(lines), []);
    } finally {
      await app.stop();
      await reg('delete', DESKTOP, '/v', 'LogPixels', '/f');
    }
  });

  test('a change of scale: the window takes the suggested size, the web view its new client area', async () => {
    const { app, log } = runAgainstStandin({ STANDIN_DPI_CHANGE: '144' });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', START_MS);
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      const lines = logLines(log);
      const changed = lines.map((line) => /^dpi changed to 144: suggested (\d+x\d+), window (\d+x\d+), client area (\d+x\d+)$/.exec(line))
        .find(Boolean);
      assert.ok(changed, lines.join('\n'));
      const [, suggested, outer, client] = changed;
      assert.equal(outer, suggested, 'the window takes the suggested size');
      const [width, height] = client.split('x').map(Number);
      assert.ok(width > 1100 && height > 800, client);
      const bounds = lines.filter((line) => line.startsWith('controller bounds '));
      assert.equal(bounds.at(-1), `controller bounds 0,0 ${client}`);
      assert.deepEqual(logFaults(lines), []);
    } finally {
      await app.stop();
    }
  });
});

// The registry of the prefix, as installers and administrators leave it.
const STABLE = '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
const BETA = '{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}';
const MACHINE = String.raw`HKLM\Software\Wow6432Node\Microsoft\EdgeUpdate`;  // the 32-bit view on 64-bit Windows
const USER = String.raw`HKCU\Software\Microsoft\EdgeUpdate`;
const POLICIES = String.raw`Software\Policies\Microsoft\Edge\WebView2`;
const reg = (...args) => run('/bin/bash', [WINE, WINE_AREA, 'run', 'reg', ...args]);
const programFilesX86 = () => join(WINE_AREA, 'prefix', 'drive_c', 'Program Files (x86)');

// A runtime folder holding the stand-in as its client library.
function runtimeAt(folder) {
  mkdirSync(join(folder, 'EBWebView', 'x64'), { recursive: true });
  copyFileSync(join(STANDIN_RUNTIME, 'EBWebView', 'x64', 'EmbeddedBrowserWebView.dll'),
    join(folder, 'EBWebView', 'x64', 'EmbeddedBrowserWebView.dll'));
  return folder;
}

async function setValues(key, values) {
  for (const [name, value] of Object.entries(values)) {
    const done = await reg('add', key, '/v', name, '/t', 'REG_SZ', '/d', value, '/f');
    assert.equal(done.code, 0, `reg add ${key} ${name}: ${done.stderr}`);
  }
}

// No runtime installed and no policy set, as in a new prefix.
async function forget() {
  for (const key of [MACHINE, USER, `HKLM\\${POLICIES}`, `HKCU\\${POLICIES}`]) await reg('delete', key, '/f');
  rmSync(join(programFilesX86(), 'Microsoft', 'EdgeWebView'), { recursive: true, force: true });
}

// The installed runtime, found through the registry as its installers leave it: the documented
// version value `pv` says it is there, the folder is read from where it is written.
describe('finding the installed runtime', { timeout: 400_000 }, () => {
  const VERSION = '120.0.2210.91';
  const perMachineFolder = () => join(programFilesX86(), 'Microsoft', 'EdgeWebView', 'Application', VERSION);

  const cases = [
    {
      name: 'per machine, in the 32-bit view, with its EBWebView value',
      setUp: async (base) => {
        const folder = runtimeAt(join(base, 'Application', VERSION));
        await setValues(`${MACHINE}\\Clients\\${STABLE}`, { pv: VERSION });
        await setValues(`${MACHINE}\\ClientState\\${STABLE}`, { EBWebView: windowsPath(folder) });
        return folder;
      },
      foundBy: `per machine, channel ${STABLE}, by its EBWebView value`,
    },
    {
      name: 'per user, with only location (the parent of its version folders), name, SilentUninstall and pv',
      setUp: async (base) => {
        const folder = runtimeAt(join(base, 'Application', VERSION));
        await setValues(`${USER}\\Clients\\${STABLE}`, {
          location: windowsPath(join(base, 'Application')), name: 'Microsoft Edge WebView2 Runtime',
          SilentUninstall: 'setup.exe --uninstall', pv: VERSION,
        });
        return folder;
      },
      foundBy: `per user, channel ${STABLE}, by its location value and version`,
    },
    {
      name: 'per user, with location naming the version folder itself',
      setUp: async (base) => {
        const folder = runtimeAt(join(base, VERSION));
        await setValues(`${USER}\\Clients\\${STABLE}`, { location: windowsPath(folder), pv: VERSION });
        return folder;
      },
      foundBy: `per user, channel ${STABLE}, by its location value`,
    },
    {
      name: 'per machine 0.0.0.0 (uninstalled), per user the real one',
      setUp: async (base) => {
        const stale = runtimeAt(join(base, 'stale'));
        const folder = runtimeAt(join(base, 'user', VERSION));
        await setValues(`${MACHINE}\\Clients\\${STABLE}`, { pv: '0.0.0.0' });
        await setValues(`${MACHINE}\\ClientState\\${STABLE}`, { EBWebView: windowsPath(stale) });
        await setValues(`${USER}\\Clients\\${STABLE}`, { pv: VERSION });
        await setValues(`${USER}\\ClientState\\${STABLE}`, { EBWebView: windowsPath(folder) });
        return folder;
      },
      foundBy: `per user, channel ${STABLE}, by its EBWebView value`,
    },
    {
      name: 'per machine with pv alone: the install folder of its version',
      setUp: async () => {
        const folder = runtimeAt(perMachineFolder());
        await setValues(`${MACHINE}\\Clients\\${STABLE}`, { pv: VERSION });
        return folder;
      },
      foundBy: `per machine, channel ${STABLE}, by the per-machine install folder of its version`,
      windowsFolder: `C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\${VERSION}`,
    },
    {
      name: 'a channel other than stable (Beta), per user',
      setUp: async (base) => {
        const folder = runtimeAt(join(base, 'beta', VERSION));
        await setValues(`${USER}\\Clients\\${BETA}`, { pv: VERSION });
        await setValues(`${USER}\\ClientState\\${BETA}`, { EBWebView: windowsPath(folder) });
        return folder;
      },
      foundBy: `per user, channel ${BETA}, by its EBWebView value`,
    },
  ];
  for (const { name, setUp, foundBy, windowsFolder } of cases) {
    test(name, async () => {
      await forget();
      rmSync(appLogFile(), { force: true });
      const log = join(makeTempDir('brambleton-standin-'), 'runtime.log');
      const base = makeTempDir('brambleton-installed-');
      let app;
      try {
        const folder = await setUp(base);
        app = runUnderWine(APP, { env: { STANDIN_RUNTIME_LOG: windowsPath(log), STANDIN_NO_REQUESTS: '1' } });
        const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
        await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', START_MS);
        await closeWindow(xvfb.display, window);
        const end = normalised(await app.exit);
        assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
        assert.ok(logLines(log).includes('create environment: runtime type 0, check running instance true, apartment single-threaded'),
          logLines(log).join('\n'));
        const expected = `runtime: installed, ${windowsFolder ?? windowsPath(folder)}, version ${VERSION}, found by ${foundBy}`;
        const logged = appLogLines();
        assert.ok(logged.some((line) => line.toLowerCase() === expected.toLowerCase()), `${expected}\n${logged.join('\n')}`);
      } finally {
        await app?.stop();
        await forget();
      }
    });
  }

  test('a version registered whose folder is nowhere: the runtime is missing', async () => {
    await forget();
    const base = makeTempDir('brambleton-installed-');
    let app;
    try {
      await setValues(`${USER}\\Clients\\${STABLE}`, { location: windowsPath(join(base, 'gone')), pv: VERSION });
      app = runUnderWine(APP);
      await closeTheMessageBox(app);
      const end = normalised(await app.exit);
      assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
      assert.match(end.stderr, runtimeMissing);
    } finally {
      await app?.stop();
      await forget();
    }
  });
});

// The box shown over the app's hidden window: titled like the app, but not its 800 × 600 window.
async function closeTheBoxOverTheWindow(app) {
  let box;
  await waitFor(async () => {
    for (const id of await windowIds(xvfb.display, 'brambleton')) {
      const { width, height } = await windowInfo(xvfb.display, id).catch(() => ({}));
      if (width !== undefined && !(width === 800 && height === 600)) box = id;
    }
    return box;
  }, 'the message box', START_MS).catch((error) => {
    throw new Error(`${error.message}\n${JSON.stringify(app.output())}`);
  });
  await closeWindow(xvfb.display, box);
}

// Runs the app until its page is shown in the stand-in, closes it, and gives the stand-in's log.
async function runUntilThePage(env) {
  const log = join(makeTempDir('brambleton-standin-'), 'runtime.log');
  const app = runUnderWine(APP, { env: { STANDIN_RUNTIME_LOG: windowsPath(log), STANDIN_NO_REQUESTS: '1', ...env } });
  try {
    const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
    await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', START_MS)
      .catch((error) => { throw new Error(`${error.message}\n${logLines(log).join('\n')}\n${JSON.stringify(app.output())}`); });
    await closeWindow(xvfb.display, window);
    const end = normalised(await app.exit);
    assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
    assert.equal(end.stderr, '');
    return logLines(log);
  } finally {
    await app.stop();
  }
}

// A runtime older than the one that brought custom schemes would show an empty window: the user is
// told to update it instead. Versions compare as numbers, part by part; a channel's name is left out.
describe('the oldest runtime the app can use', { timeout: 300_000 }, () => {
  for (const version of ['109.0.1518.78', '99.0.1150.30']) {
    test(`${version}: the user is told to update it, and 101`, async () => {
      const { app, log } = runAgainstStandin({ STANDIN_BROWSER_VERSION: version });
      try {
        await closeTheBoxOverTheWindow(app);
        const end = normalised(await app.exit);
        assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
        assert.match(end.stderr, report('main', String.raw`Failed to setup app: the Microsoft Edge WebView2 Runtime ` +
          `${version.replaceAll('.', '\\.')} is older than 110\\.0\\.1587\\.0, the oldest this app can use: it must be updated`));
        const lines = logLines(log);
        assert.ok(!lines.some((line) => line.startsWith('navigate ')), lines.join('\n'));
        assert.ok(appLogLines().includes(`environment: created, browser version ${version}`), appLogLines().join('\n'));
      } finally {
        await app.stop();
      }
    });
  }
  for (const version of ['110.0.1587.40', '111.0.1661.6 beta']) {
    test(`${version}: runs`, async () => {
      rmSync(appLogFile(), { force: true });
      const lines = await runUntilThePage({
        WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: windowsPath(STANDIN_RUNTIME), STANDIN_BROWSER_VERSION: version,
      });
      assert.ok(lines.includes(`runtime ${version} in ${windowsPath(STANDIN_RUNTIME)}`), lines.join('\n'));
      assert.ok(appLogLines().includes(`environment: created, browser version ${version}`), appLogLines().join('\n'));
      assert.deepEqual(logFaults(lines), []);
    });
  }
});

// What administrators and test tools set for the runtime's loader, honoured as that loader does:
// the environment first, then the policies, HKLM before HKCU, the program's name before `*`.
describe("the runtime loader's overrides", { timeout: 400_000 }, () => {
  const policy = (root, setting, name, value) => setValues(`${root}\\${POLICIES}\\${setting}`, { [name]: value });
  const standin = windowsPath(STANDIN_RUNTIME);
  before(forget);
  after(forget);

  test('a user data folder of its own: the runtime is given it, and the log is kept there', async () => {
    const profile = join(makeTempDir('brambleton-profile-'), 'profile');
    rmSync(appLogFile(), { force: true });
    const lines = await runUntilThePage({
      WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: standin, WEBVIEW2_USER_DATA_FOLDER: windowsPath(profile),
    });
    assert.ok(lines.includes(`user data folder ${windowsPath(profile)}`), lines.join('\n'));
    const logged = readFileSync(join(profile, 'brambleton.log'), 'utf8');
    assert.match(logged, /override: user data folder \S+, from the environment variable WEBVIEW2_USER_DATA_FOLDER/);
    assert.match(logged, /environment: created, browser version /);
    assert.ok(!existsSync(appLogFile()), 'no log in the usual folder');
  });

  test('a runtime folder relative to the program', async () => {
    rmSync(appLogFile(), { force: true });
    const lines = await runUntilThePage({ WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: 'tests\\standin-runtime' });
    assert.ok(lines.includes('create environment: runtime type 1, check running instance true, apartment single-threaded'),
      lines.join('\n'));
    assert.ok(appLogLines().includes(`runtime: a fixed version, ${standin}, found by the environment variable ` +
      'WEBVIEW2_BROWSER_EXECUTABLE_FOLDER'), appLogLines().join('\n'));
  });

  test("a policy for the program's own name beats one for every program, and HKLM beats HKCU", async () => {
    const nowhere = windowsPath(join(makeTempDir('brambleton-nowhere-'), 'none'));
    await policy('HKLM', 'BrowserExecutableFolder', '*', nowhere);
    await policy('HKLM', 'BrowserExecutableFolder', 'brambleton.exe', standin);
    await policy('HKCU', 'BrowserExecutableFolder', 'brambleton.exe', nowhere);
    rmSync(appLogFile(), { force: true });
    try {
      const lines = await runUntilThePage({});
      assert.ok(lines.includes(`runtime 138.0.3351.48 in ${standin}`), lines.join('\n'));
      assert.ok(appLogLines().includes(`runtime: a fixed version, ${standin}, found by the policy ` +
        `HKLM\\${POLICIES}\\BrowserExecutableFolder, value brambleton.exe`), appLogLines().join('\n'));
    } finally {
      await forget();
    }
  });

  test("the browser's own arguments reach it untouched, and the log says only that they are set", async () => {
    rmSync(appLogFile(), { force: true });
    const lines = await runUntilThePage({
      WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: standin, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: '--remote-debugging-port=9777 --lang=ko',
    });
    assert.ok(lines.includes('browser arguments in the environment --remote-debugging-port=9777 --lang=ko'), lines.join('\n'));
    assert.ok(!lines.some((line) => line.startsWith('options: browser arguments')), 'not passed twice');
    const logged = appLogLines();
    assert.ok(logged.includes('override: additional browser arguments set, from the environment variable ' +
      'WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS (read by the runtime itself)'), logged.join('\n'));
    assert.ok(!logged.some((line) => line.includes('9777')), 'never their value');
  });

  // Stable and Beta both installed for the user: which one the overrides pick.
  const cases = [
    { name: 'no channel override: stable', env: {}, channel: STABLE },
    { name: 'WEBVIEW2_CHANNEL_SEARCH_KIND 1: the least stable first', env: { WEBVIEW2_CHANNEL_SEARCH_KIND: '1' }, channel: BETA },
    { name: 'WEBVIEW2_RELEASE_CHANNEL_PREFERENCE 1: the same', env: { WEBVIEW2_RELEASE_CHANNEL_PREFERENCE: '1' }, channel: BETA },
    { name: 'WEBVIEW2_RELEASE_CHANNELS 1: Beta alone', env: { WEBVIEW2_RELEASE_CHANNELS: '1' }, channel: BETA },
    { name: 'the channel search kind by policy', policies: [['HKCU', 'ChannelSearchKind', '*', '1']], channel: BETA },
    { name: 'the environment before the policy', env: { WEBVIEW2_CHANNEL_SEARCH_KIND: '0' },
      policies: [['HKLM', 'ChannelSearchKind', 'brambleton.exe', '1']], channel: STABLE },
  ];
  for (const { name, env = {}, policies = [], channel } of cases) {
    test(name, async () => {
      const base = makeTempDir('brambleton-channels-');
      const folders = {};
      for (const [key, version] of [[STABLE, '120.0.2210.91'], [BETA, '121.0.2277.4']]) {
        folders[key] = runtimeAt(join(base, key, version));
        await setValues(`${USER}\\Clients\\${key}`, { pv: version });
        await setValues(`${USER}\\ClientState\\${key}`, { EBWebView: windowsPath(folders[key]) });
      }
      for (const entry of policies) await policy(...entry);
      rmSync(appLogFile(), { force: true });
      try {
        const lines = await runUntilThePage(env);
        assert.ok(lines.some((line) => line.toLowerCase() === `runtime ${channel === STABLE ? '120.0.2210.91' : '121.0.2277.4'} ` +
          `in ${windowsPath(folders[channel])}`.toLowerCase()), lines.join('\n'));
        assert.ok(appLogLines().some((line) => line.startsWith('runtime: installed, ') &&
          line.endsWith(`found by per user, channel ${channel}, by its EBWebView value`)), appLogLines().join('\n'));
      } finally {
        await forget();
      }
    });
  }
});

// The runtime updates itself while the app runs and removes the old version's folder once no
// process uses it. When the browser process then ends, the new environment comes from the runtime
// as it is found now: the old client library, still loaded, could not start a browser any more.
describe('a runtime update during a session', { timeout: 300_000 }, () => {
  before(forget);
  after(forget);

  test('the browser process ends after an update: the app recovers on the new version', async () => {
    const base = makeTempDir('brambleton-update-');
    const [first, second] = ['120.0.2210.91', '121.0.2277.83'];
    const folderOf = (version) => join(base, 'Application', version);
    const install = async (version) => {
      runtimeAt(folderOf(version));
      await setValues(`${USER}\\Clients\\${STABLE}`, { pv: version });
      await setValues(`${USER}\\ClientState\\${STABLE}`, { EBWebView: windowsPath(folderOf(version)) });
    };
    await install(first);
    rmSync(appLogFile(), { force: true });
    const log = join(makeTempDir('brambleton-standin-'), 'runtime.log');
    const trigger = `${log}.browser-gone`;
    const app = runUnderWine(APP, {
      env: { STANDIN_RUNTIME_LOG: windowsPath(log), STANDIN_NO_REQUESTS: '1', STANDIN_BROWSER_GONE_WHEN: windowsPath(trigger) },
    });
    const shown = () => logLines(log).filter((line) => line === 'page shown, no requests played').length;
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => shown() === 1, 'the page on the first version', START_MS);
      await install(second);
      rmSync(folderOf(first), { recursive: true });
      writeFileSync(trigger, '');
      await waitFor(() => shown() === 2, 'the page again', START_MS)
        .catch((error) => { throw new Error(`${error.message}\n${logLines(log).join('\n')}\n${JSON.stringify(app.output())}`); });
      assert.deepEqual(await windowIds(xvfb.display, 'brambleton'), [window], 'the same window');
      await closeWindow(xvfb.display, window);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      assert.equal(end.stderr, '');

      const lines = logLines(log);
      const created = lines.filter((line) => /^runtime \S+ in /.test(line)).map((line) => line.toLowerCase());
      assert.deepEqual(created, [first, second].map((version) => `runtime ${version} in ${windowsPath(folderOf(version))}`.toLowerCase()),
        lines.join('\n'));
      assert.deepEqual(logFaults(lines), []);
      const logged = appLogLines();
      const found = logged.filter((line) => line.startsWith('runtime: installed, ')).map((line) => line.toLowerCase());
      assert.deepEqual(found, [first, second].map((version) =>
        `runtime: installed, ${windowsPath(folderOf(version))}, version ${version}, found by per user, channel ${STABLE}, by its EBWebView value`.toLowerCase()),
      logged.join('\n'));
      assert.ok(logged.includes(`environment: created, browser version ${second}`), logged.join('\n'));
    } finally {
      await app.stop();
    }
  });
});

// What the end-to-end harness uses on a Windows desktop in place of xdotool and xwininfo, tried on
// the app's own window here: found by its title and by its program, measured, and closed.
describe("the end-to-end harness's window tool", { timeout: 300_000 }, () => {
  const ask = async (...args) => {
    const asked = normalised(await runUnderWine(WINDOW_QUERY, { args }).exit);
    assert.equal(asked.code, 0, `window_query ${args.join(' ')}: ${asked.stderr}`);
    return JSON.parse(asked.stdout);
  };

  test("finds the app's window by its title and by its program, measures its client area and closes it", async () => {
    const { app, log } = runAgainstStandin();
    try {
      await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', START_MS);
      const titled = await ask('titled', 'brambleton');
      assert.equal(titled.length, 1, JSON.stringify(titled));
      assert.deepEqual(await ask('titled', 'brambleto'), [], 'the whole title only');
      assert.deepEqual(await ask('of-program', 'brambleton'), titled);
      assert.deepEqual(await ask('of-program', 'notepad'), []);
      assert.deepEqual(await ask('info', titled[0]), { name: 'brambleton', width: 800, height: 600, mapped: true });
      assert.equal(await ask('close', titled[0]), true);
      const end = normalised(await app.exit);
      assert.equal(end.code, 0, `exit code (stderr: ${end.stderr})`);
      const gone = normalised(await runUnderWine(WINDOW_QUERY, { args: ['info', titled[0]] }).exit);
      assert.equal(gone.code, 1, 'a window that is gone');
    } finally {
      await app.stop();
    }
  });
});
