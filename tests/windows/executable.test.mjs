// The Windows executable under Wine, on a real X display: how it starts and every way it stops.
// Wine has no WebView2 runtime, so the app must fail there as on a Windows machine without one:
// a message box for the user, then the report on standard error and exit code 101. Given the
// build's stand-in runtime, it must set up its window and web view as the runtime's contract says.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { closeWindow, waitForWindow, windowIds, windowInfo } from '../support/linux-desktop.mjs';
import { makeTempDir, waitFor } from '../support/processes.mjs';
import {
  APP, appLogFile, appLogLines, at, bridgeCall, closeTheMessageBox, FAULT_APP, logFaults, logLines, normalised, reg, report,
  responses, runAgainstStandin, runtimeMissing, runUnderWine, standinLog, STANDIN_RUNTIME, START_MS, startWine, stopWine,
  WINDOW_QUERY, windowsPath, WINE_AREA,
} from './under-wine.mjs';

let xvfb;
before(async () => { xvfb = await startWine(); });
after(stopWine);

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

  test('at 150 % the window starts 1200 × 900 and reports a scale of 1.5', async () => {
    const set = await reg('add', DESKTOP, '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', '144', '/f');
    assert.equal(set.code, 0, `reg add: ${set.stderr}`);
    // The page asks for its scale, and nothing else.
    const { app, log } = runAgainstStandin({}, [{ number: 1, ...bridgeCall('plugin:window|scale_factor', '{}') }]);
    try {
      const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      await waitFor(() => logLines(log).includes('requests answered'), 'the page and its request', START_MS);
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
      const log = standinLog();
      const base = makeTempDir('brambleton-installed-');
      let app;
      try {
        const folder = await setUp(base);
        app = runUnderWine(APP, { env: { STANDIN_RUNTIME_LOG: windowsPath(log) } });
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
  const log = standinLog();
  const app = runUnderWine(APP, { env: { STANDIN_RUNTIME_LOG: windowsPath(log), ...env } });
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
    const log = standinLog();
    const trigger = `${log}.browser-gone`;
    const app = runUnderWine(APP, {
      env: { STANDIN_RUNTIME_LOG: windowsPath(log), STANDIN_BROWSER_GONE_WHEN: windowsPath(trigger) },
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
