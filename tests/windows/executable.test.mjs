// The Windows executable under Wine, on a real X display: how it starts and every way it stops.
// Wine has no WebView2 runtime, so the app must fail there as on a Windows machine without one:
// a message box for the user, then the report on standard error and exit code 101. Given the
// build's stand-in runtime, it must set up its window and web view as the runtime's contract says.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { windowIds, windowInfo } from '../support/linux-desktop.mjs';
import { EXPECT, makeTempDir, waitFor } from '../support/processes.mjs';
import {
  APP, appLogFile, appLogLines, at, bridgeCall, CHANNELS, closeTheMessageBox, closeWindow, EDGE_UPDATE, FAULT_APP, forgetRuntimes,
  installRuntime, logFaults, logLines, normalised, reg, report, responses, runAgainstStandin, runtimeMissing, runUnderWine,
  setPolicy, setValue, standinAt, standinLog, STANDIN_RUNTIME, START_MS, startWine, stopWine, useStandin, WINDOW_QUERY,
  waitForWindow, windowsPath, WINE_AREA,
} from './under-wine.mjs';

// Under Wine every program is elevated, so Microsoft's loader, between the program and the
// stand-in, reads the HKLM policies alone: each case names its runtime there, or installs one.
let xvfb;
before(async () => { xvfb = await startWine(); });
after(async () => {
  await forgetRuntimes();
  await stopWine();
});

describe('without a WebView2 runtime', { timeout: 300_000 }, () => {
  before(forgetRuntimes);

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
        // What Microsoft's loader answers when it finds no runtime: the file is not there.
        assert.match(end.stderr, /\[0x80070002\]/);
      } finally {
        await app.stop();
      }
    });
  }

  test('a runtime folder an administrator names, without the runtime in it: the runtime is missing', async () => {
    const folder = makeTempDir('brambleton-no-runtime-');
    mkdirSync(join(folder, 'EBWebView', 'x64'), { recursive: true });
    await setPolicy('BrowserExecutableFolder', 'brambleton.exe', windowsPath(folder));
    const app = runUnderWine(APP);
    try {
      await closeTheMessageBox(app);
      const end = normalised(await app.exit);
      assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
      assert.match(end.stderr, runtimeMissing);
      assert.match(end.stderr, /\[0x80070002\]/);
    } finally {
      await app.stop();
      await forgetRuntimes();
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
      fault: 'window',
      stderr: report('main', String.raw`Failed to setup app: the page "missing\.html" is not in the embedded page table`),
    },
  ];
  // Each is shown to the player in a message box too; the process waits until it is closed.
  for (const { fault, stderr } of cases) {
    test(`${fault}: its report, a message box and exit code 101`, async () => {
      const app = runUnderWine(FAULT_APP, { args: [fault] });
      try {
        await closeTheMessageBox(app);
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

// A failure inside a callback of the event loop that is no request's is the app's own: held, then
// the loop ends, with its report, a message box and 101 (the fault build's timer, once the loop runs
// against the stand-in).
describe('a failure inside the event loop, outside any request', { timeout: 300_000 }, () => {
  before(() => useStandin(STANDIN_RUNTIME, 'brambleton_fault_app.exe'));
  after(forgetRuntimes);

  test('its report, a message box and exit code 101', async () => {
    const app = runUnderWine(FAULT_APP, { args: ['loop'], env: { STANDIN_RUNTIME_LOG: windowsPath(standinLog()) } });
    try {
      await closeTheMessageBox(app);
      const end = normalised(await app.exit);
      assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
      assert.equal(end.stdout, '');
      assert.match(end.stderr, report('main', 'a callback of the event loop failed on purpose'));
    } finally {
      await app.stop();
    }
  });
});

const E_FAIL = '0x80004005';
const E_ACCESSDENIED = '0x80070005';
const ERROR_INVALID_STATE = '0x8007139F';  // HRESULT_FROM_WIN32(5023)

describe('creating the web view as the runtime documents it', { timeout: 300_000 }, () => {
  // An installed runtime, as most players have: for one, Microsoft's loader tries a creation that
  // failed once more itself before the program hears of it.
  before(async () => {
    await forgetRuntimes();
    await installRuntime('stable', await standinAt(join(makeTempDir('brambleton-installed-'), '138.0.3351.48'), '138.0.3351.48'));
  });
  after(forgetRuntimes);

  test('closing the window while its web view is being created ends quietly with 0', async () => {
    const { app, log } = runAgainstStandin({ STANDIN_HOLD_CONTROLLER: '1' });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('controller creation held'), 'the creation under way', { timeout: START_MS, expect: EXPECT.wine });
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
  // browser with other options runs on the folder; a second failure is the user's to see. An
  // environment's creation is tried twice by Microsoft's loader each time the program asks.
  const twice = (failure) => `${failure},${failure}`;
  const cases = [
    { name: 'an environment that fails once: the loader tries again', fail: `environment:${E_FAIL}`, environments: 2, controllers: 1 },
    { name: 'a web view that fails once', fail: `controller:${E_FAIL}`, environments: 2, controllers: 2 },
    {
      name: 'an environment refused for its options (ERROR_INVALID_STATE), never tried again by the program',
      fail: twice(`environment:${ERROR_INVALID_STATE}`), environments: 2, controllers: 0,
      stderr: /Failed to setup app: cannot start the Microsoft Edge WebView2 Runtime: [^\n]*\[0x8007139F\]\n$/,
    },
    {
      name: 'a web view refused for its options (ERROR_INVALID_STATE), never tried again',
      fail: `controller:${ERROR_INVALID_STATE}`, environments: 1, controllers: 1,
      stderr: /Failed to setup app: cannot create the web view of the window "main": [^\n]*\[0x8007139F\]\n$/,
    },
    {
      name: 'a user data folder the runtime may not use: the folder named',
      fail: twice(twice(`environment:${E_ACCESSDENIED}`)), environments: 4, controllers: 0,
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
          await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', { timeout: START_MS, expect: EXPECT.wine });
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
  before(() => useStandin());
  after(forgetRuntimes);
  const BROWSER = 0, RENDERER = 1, UNRESPONSIVE = 2, GPU = 6;

  test('a renderer gone or hung is reloaded, a browser gone is started again on the same window', async () => {
    const { app, log } = runAgainstStandin({
      STANDIN_PROCESS_FAILURES: [RENDERER, UNRESPONSIVE, GPU, BROWSER].join(','),
    });
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page again', { timeout: START_MS, expect: EXPECT.wine })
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
  before(() => useStandin());
  after(forgetRuntimes);
  const DESKTOP = String.raw`HKCU\Control Panel\Desktop`;

  test('at 150 % the window starts 1200 × 900 and reports a scale of 1.5', async () => {
    const set = await reg('add', DESKTOP, '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', '144', '/f');
    assert.equal(set.code, 0, `reg add: ${set.stderr}`);
    // The page asks for its scale, and nothing else.
    const { app, log } = runAgainstStandin({}, [{ number: 1, ...bridgeCall('plugin:window|scale_factor', '{}') }]);
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('requests answered'), 'the page and its request', { timeout: START_MS, expect: EXPECT.wine });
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
      await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', { timeout: START_MS, expect: EXPECT.wine });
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

const programFilesX86 = () => join(WINE_AREA, 'prefix', 'drive_c', 'Program Files (x86)');
const CLIENTS = (where, channel) => `${EDGE_UPDATE[where]}\\Clients\\${CHANNELS[channel]}`;
const CLIENT_STATE = (where, channel) => `${EDGE_UPDATE[where]}\\ClientState\\${CHANNELS[channel]}`;

// Runs the app until its page is shown in the stand-in, closes it, and gives the stand-in's log.
async function runUntilThePage(env = {}) {
  const log = standinLog();
  const app = runUnderWine(APP, { env: { STANDIN_RUNTIME_LOG: windowsPath(log), ...env } });
  try {
    const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
    await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', { timeout: START_MS, expect: EXPECT.wine })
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

// Runs the app to the message box that says the runtime is missing, and its end with 101.
async function runToTheMissingRuntime(env = {}) {
  const app = runUnderWine(APP, { env });
  try {
    await closeTheMessageBox(app);
    const end = normalised(await app.exit);
    assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
    assert.match(end.stderr, runtimeMissing);
  } finally {
    await app.stop();
  }
}

const found = (version) => `runtime: ${version}, as Microsoft's loader finds it`;
const INSTALLED = 'create environment: runtime type 0, check running instance true, apartment single-threaded';
const FIXED = 'create environment: runtime type 1, check running instance true, apartment single-threaded';
const includes = (lines, line) => assert.ok(lines.some((seen) => seen.toLowerCase() === line.toLowerCase()),
  `${line}\nnot in:\n${lines.join('\n')}`);

// The installed runtime as installers leave it in the registry, found by Microsoft's loader alone:
// the folder an installed channel's ClientState `EBWebView` value names, per machine (the 32-bit
// view) before per user, named by its version; nothing else of what installers write.
describe('finding the installed runtime', { timeout: 400_000 }, () => {
  const VERSION = '120.0.2210.91';
  before(forgetRuntimes);
  afterEach(forgetRuntimes);

  const cases = [
    {
      name: 'per machine, in the 32-bit view, with its EBWebView value',
      setUp: async (base) => {
        const folder = await standinAt(join(base, 'Application', VERSION), VERSION);
        await setValue(CLIENTS('machine', 'stable'), 'pv', VERSION);
        await setValue(CLIENT_STATE('machine', 'stable'), 'EBWebView', windowsPath(folder));
        return folder;
      },
      version: VERSION,
    },
    {
      name: 'per user with only location (the parent of its version folders), name, SilentUninstall and pv: not found',
      setUp: async (base) => {
        await standinAt(join(base, 'Application', VERSION), VERSION);
        for (const [name, value] of Object.entries({
          location: windowsPath(join(base, 'Application')), name: 'Microsoft Edge WebView2 Runtime',
          SilentUninstall: 'setup.exe --uninstall', pv: VERSION,
        })) await setValue(CLIENTS('user', 'stable'), name, value);
      },
    },
    {
      name: 'per user with location naming the version folder itself: not found',
      setUp: async (base) => {
        const folder = await standinAt(join(base, VERSION), VERSION);
        await setValue(CLIENTS('user', 'stable'), 'location', windowsPath(folder));
        await setValue(CLIENTS('user', 'stable'), 'pv', VERSION);
      },
    },
    {
      name: 'per machine a folder not named by a version, per user the real one',
      setUp: async (base) => {
        const stale = await standinAt(join(base, 'stale'), VERSION);
        const folder = await standinAt(join(base, 'user', VERSION), VERSION);
        await setValue(CLIENT_STATE('machine', 'stable'), 'EBWebView', windowsPath(stale));
        await setValue(CLIENT_STATE('user', 'stable'), 'EBWebView', windowsPath(folder));
        return folder;
      },
      version: VERSION,
    },
    {
      name: 'per machine with pv alone and the per-machine install folder of its version: not found',
      setUp: async () => {
        await standinAt(join(programFilesX86(), 'Microsoft', 'EdgeWebView', 'Application', VERSION), VERSION);
        await setValue(CLIENTS('machine', 'stable'), 'pv', VERSION);
      },
    },
    {
      name: 'a channel other than stable (Beta), per user: its version with the channel',
      setUp: async (base) => {
        const folder = await standinAt(join(base, 'beta', VERSION), VERSION);
        await installRuntime('beta', folder);
        return folder;
      },
      version: `${VERSION} beta`,
    },
    {
      name: 'a version registered whose folder is nowhere: not found',
      setUp: async (base) => { await installRuntime('stable', join(base, 'gone', VERSION)); },
    },
  ];
  for (const { name, setUp, version } of cases) {
    test(name, async () => {
      rmSync(appLogFile(), { force: true });
      const folder = await setUp(makeTempDir('brambleton-installed-'));
      rmSync(join(programFilesX86(), 'Microsoft', 'EdgeWebView'), { recursive: true, force: true, maxRetries: 2 });
      if (!version) {
        await runToTheMissingRuntime();
        return;
      }
      const lines = await runUntilThePage();
      includes(lines, INSTALLED);
      includes(lines, `runtime ${version} in ${windowsPath(folder)}`);
      includes(appLogLines(), found(version));
    });
  }
});

// A runtime older than the one that brought custom schemes would show an empty window: the user is
// told to update it instead, before any environment is made. The loader compares the versions.
describe('the oldest runtime the app can use', { timeout: 300_000 }, () => {
  afterEach(forgetRuntimes);

  for (const version of ['109.0.1518.78', '99.0.1150.30']) {
    test(`${version}: the user is told to update it, and 101`, async () => {
      await useStandin(await standinAt(join(makeTempDir('brambleton-old-'), 'runtime'), version));
      rmSync(appLogFile(), { force: true });
      const log = standinLog();
      const app = runUnderWine(APP, { env: { STANDIN_RUNTIME_LOG: windowsPath(log) } });
      try {
        await closeTheMessageBox(app);
        const end = normalised(await app.exit);
        assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
        assert.match(end.stderr, report('main', String.raw`Failed to setup app: the Microsoft Edge WebView2 Runtime ` +
          `${version.replaceAll('.', '\\.')} is older than 110\\.0\\.1587\\.0, the oldest this app can use: it must be updated`));
        const lines = logLines(log);
        assert.ok(!lines.some((line) => line.startsWith('create environment:')), lines.join('\n'));
        // No environment ever said where its profile is: the log is in the app's own folder.
        includes(appLogLines(), found(version));
      } finally {
        await app.stop();
      }
    });
  }
  const running = [
    { version: '110.0.1587.40', setUp: (folder) => useStandin(folder), fixed: true },
    { version: '111.0.1661.6 beta', setUp: async (folder) => { await forgetRuntimes(); await installRuntime('beta', folder); } },
  ];
  for (const { version, setUp, fixed } of running) {
    test(`${version}: runs`, async () => {
      const numbers = version.split(' ')[0];
      const folder = await standinAt(join(makeTempDir('brambleton-new-'), numbers), numbers);
      await setUp(folder);
      rmSync(appLogFile(), { force: true });
      const lines = await runUntilThePage();
      includes(lines, fixed ? FIXED : INSTALLED);
      includes(lines, `runtime ${version} in ${windowsPath(folder)}`);
      includes(appLogLines(), found(version));
      assert.ok(appLogLines().some((line) => line.startsWith(`environment: created, browser version ${version}, `)),
        appLogLines().join('\n'));
      assert.deepEqual(logFaults(lines), []);
    });
  }
});

// What administrators and test tools set for Microsoft's loader reaches the runtime as the loader
// decides; the program defeats none of it. The program runs elevated under Wine, so what the
// loader honours here is what it honours for an elevated program: HKLM's policies, by the
// program's file name before `*`, and neither the WEBVIEW2_* variables nor HKCU's policies.
describe("the loader's overrides, left working", { timeout: 400_000 }, () => {
  const standin = windowsPath(STANDIN_RUNTIME);
  before(forgetRuntimes);
  afterEach(forgetRuntimes);

  test('a user data folder of its own: the runtime is given it, and the log is kept there', async () => {
    const profile = join(makeTempDir('brambleton-profile-'), 'profile');
    await useStandin();
    await setPolicy('UserDataFolder', 'brambleton.exe', windowsPath(profile));
    rmSync(appLogFile(), { force: true });
    const lines = await runUntilThePage();
    includes(lines, `user data folder ${windowsPath(profile)}`);
    const logged = readFileSync(join(profile, 'brambleton.log'), 'utf8');
    assert.ok(logged.includes(`environment: created, browser version 138.0.3351.48, user data folder ${windowsPath(profile)}`),
      logged);
    assert.ok(!existsSync(appLogFile()), 'no log in the usual folder');
  });

  test("a runtime folder relative to the program's own", async () => {
    await setPolicy('BrowserExecutableFolder', 'brambleton.exe', 'tests\\standin-runtime');
    const lines = await runUntilThePage();
    includes(lines, FIXED);
    includes(lines, `runtime 138.0.3351.48 in ${standin}`);
  });

  test("a policy for the program's own name beats one for every program", async () => {
    await setPolicy('BrowserExecutableFolder', '*', windowsPath(join(makeTempDir('brambleton-nowhere-'), 'none')));
    await setPolicy('BrowserExecutableFolder', 'brambleton.exe', standin);
    includes(await runUntilThePage(), `runtime 138.0.3351.48 in ${standin}`);
  });

  // Since runtime 150 an elevated program is told nothing through its environment or HKCU.
  const ignored = [
    { name: 'the runtime folder in the environment', set: async () => ({ WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: standin }) },
    { name: 'the runtime folder by an HKCU policy', set: async () => { await setPolicy('BrowserExecutableFolder', 'brambleton.exe', standin, 'HKCU'); } },
  ];
  for (const { name, set } of ignored) {
    test(`elevated, ${name} is not read: the runtime is missing`, async () => {
      await runToTheMissingRuntime((await set()) ?? {});
    });
  }

  test("the browser's own arguments are the runtime's to read: the loader passes nothing on, the log never shows them", async () => {
    await useStandin();
    await setPolicy('AdditionalBrowserArguments', 'brambleton.exe', '--remote-debugging-port=9777 --lang=ko');
    rmSync(appLogFile(), { force: true });
    const lines = await runUntilThePage({ WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: '--remote-debugging-port=9888' });
    includes(lines, 'browser arguments in the policy HKLM brambleton.exe --remote-debugging-port=9777 --lang=ko');
    assert.ok(!lines.some((line) => line.startsWith('options: browser arguments')), 'nothing in the options');
    assert.ok(!appLogLines().some((line) => line.includes('9777') || line.includes('9888')), 'never their value');
  });

  // Stable and Beta both installed for the user: which one the policies pick.
  const channels = [
    { name: 'no channel policy: stable', policies: [], channel: 'stable' },
    { name: 'ChannelSearchKind 1: the least stable first', policies: [['ChannelSearchKind', 'brambleton.exe', '1']], channel: 'beta' },
    { name: 'ChannelSearchKind 1 for every program', policies: [['ChannelSearchKind', '*', '1']], channel: 'beta' },
    { name: "the program's name before `*`", policies: [['ChannelSearchKind', '*', '1'], ['ChannelSearchKind', 'brambleton.exe', '0']], channel: 'stable' },
    { name: 'ReleaseChannelPreference 1: the same', policies: [['ReleaseChannelPreference', 'brambleton.exe', '1']], channel: 'beta' },
    { name: 'ReleaseChannels 1: Beta alone', policies: [['ReleaseChannels', 'brambleton.exe', '1']], channel: 'beta' },
    { name: 'ReleaseChannels 0,1: stable first', policies: [['ReleaseChannels', 'brambleton.exe', '0,1']], channel: 'stable' },
    { name: 'ReleaseChannels 0,1 searched least stable first', policies: [['ReleaseChannels', 'brambleton.exe', '0,1'], ['ChannelSearchKind', 'brambleton.exe', '1']], channel: 'beta' },
  ];
  for (const { name, policies, channel } of channels) {
    test(name, async () => {
      const base = makeTempDir('brambleton-channels-');
      const versions = { stable: '120.0.2210.91', beta: '121.0.2277.4' };
      const folders = {};
      for (const [installed, version] of Object.entries(versions)) {
        folders[installed] = await standinAt(join(base, installed, version), version);
        await installRuntime(installed, folders[installed]);
      }
      for (const policy of policies) await setPolicy(...policy);
      rmSync(appLogFile(), { force: true });
      const version = channel === 'beta' ? `${versions.beta} beta` : versions.stable;
      includes(await runUntilThePage(), `runtime ${version} in ${windowsPath(folders[channel])}`);
      includes(appLogLines(), found(version));
    });
  }
});

// The runtime updates itself while the app runs and removes the old version's folder once no
// process uses it. When the browser process then ends, the new environment comes from the runtime
// as Microsoft's loader finds it now.
describe('a runtime update during a session', { timeout: 300_000 }, () => {
  before(forgetRuntimes);
  after(forgetRuntimes);

  test('the browser process ends after an update: the app recovers on the new version', async () => {
    const base = makeTempDir('brambleton-update-');
    const [first, second] = ['120.0.2210.91', '121.0.2277.83'];
    const folderOf = (version) => join(base, 'Application', version);
    const install = async (version) => installRuntime('stable', await standinAt(folderOf(version), version));
    await install(first);
    rmSync(appLogFile(), { force: true });
    const log = standinLog();
    const trigger = `${log}.browser-gone`;
    const app = runUnderWine(APP, {
      env: { STANDIN_RUNTIME_LOG: windowsPath(log), STANDIN_BROWSER_GONE_WHEN: windowsPath(trigger) },
    });
    const shown = () => logLines(log).filter((line) => line === 'page shown, no requests played').length;
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => shown() === 1, 'the page on the first version', { timeout: START_MS, expect: EXPECT.wine });
      await install(second);
      rmSync(folderOf(first), { recursive: true, force: true, maxRetries: 5 });
      writeFileSync(trigger, '');
      await waitFor(() => shown() === 2, 'the page again', { timeout: START_MS, expect: EXPECT.wine })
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
      assert.deepEqual(logged.filter((line) => line.startsWith('runtime: ')), [found(first), found(second)], logged.join('\n'));
      assert.ok(logged.some((line) => line.startsWith(`environment: created, browser version ${second}, `)), logged.join('\n'));
    } finally {
      await app.stop();
    }
  });
});

// What the end-to-end harness uses on a Windows desktop in place of xdotool and xwininfo, tried on
// the app's own window here: found by its title and by its program, measured, and closed.
describe("the end-to-end harness's window tool", { timeout: 300_000 }, () => {
  before(() => useStandin());
  after(forgetRuntimes);
  const ask = async (...args) => {
    const asked = normalised(await runUnderWine(WINDOW_QUERY, { args }).exit);
    assert.equal(asked.code, 0, `window_query ${args.join(' ')}: ${asked.stderr}`);
    return JSON.parse(asked.stdout);
  };

  test("finds the app's window by its title and by its program, measures its client area and closes it", async () => {
    const { app, log } = runAgainstStandin();
    try {
      await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('page shown, no requests played'), 'the page', { timeout: START_MS, expect: EXPECT.wine });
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
