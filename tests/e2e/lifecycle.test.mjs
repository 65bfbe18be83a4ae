// The executable's life: its window as the X server sees it, how it draws its page, a clean end
// when the window is closed, and every fatal start-up path ending with 101 and its report.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { after, before } from 'node:test';

import { APP, FAULT_APP } from '../support/app.mjs';
import { appOutput, closeWindow, makeHome, runApp, startXvfb, waitForWindow, windowIds, windowInfo } from '../support/desktop.mjs';
import { EXPECT, processTree, START_MS, waitFor } from '../support/processes.mjs';
import { startDrivenApp } from '../support/webdriver.mjs';
import { describe, test } from './linux-only.mjs';

let xvfb;
let home;
before(async () => {
  xvfb = await startXvfb();
  home = makeHome();
});
after(async () => {
  await xvfb?.stop();
  home?.remove();
});

describe('a run that ends by closing the window', { timeout: 180_000 }, () => {
  // Nothing of the command line is the program's: none of these may change what opens or how it ends.
  const cases = [
    { name: 'no arguments', args: [] },
    { name: 'options and words', args: ['--help', '--version', '-v', 'junk', '--width=10', '--title', 'other'] },
    { name: 'a save file and odd bytes', args: ['Key.sav', '', ' ', '--', 'ünïcødé', '\t'] },
  ];
  for (const { name, args } of cases) {
    test(name, async () => {
      const app = runApp(APP, { display: xvfb.display, env: home.env, args });
      try {
        const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
        const info = await windowInfo(xvfb.display, window);
        assert.deepEqual(info, { name: 'brambleton', width: 800, height: 600, mapped: true });
        assert.deepEqual(await windowIds(xvfb.display), [window], 'one window, not one per argument');

        await closeWindow(xvfb.display, window);
        const end = await app.exit;
        assert.deepEqual(end, { code: 0, signal: null, stdout: '', stderr: '' });
      } finally {
        await app.stop();
      }
    });
  }
});

// A player's first press of the close button closes the app, whenever it comes: as soon as the
// window is shown, or while its page is still loading (the log says it committed, not yet that it
// finished). One request each, never a second.
describe('a close the moment it comes', { timeout: 120_000 }, () => {
  const moments = [
    { name: 'as soon as the window is shown', ready: async () => true },
    { name: 'while the page loads', ready: async () => /navigation: committed/.test(thisRunsLog()) },
  ];
  // The home is the file's: its log holds the runs before this one too.
  const thisRunsLog = () => (existsSync(home.log) ? readFileSync(home.log, 'utf8') : '').split(/^.* start: /m).at(-1);
  for (const { name, ready } of moments) {
    test(name, async () => {
      const app = runApp(APP, { display: xvfb.display, env: home.env });
      try {
        const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
        await waitFor(ready, `the moment to close: ${name}`, { expect: EXPECT.start });
        await closeWindow(xvfb.display, window);
        assert.deepEqual(await app.exit, { code: 0, signal: null, stdout: '', stderr: '' });
      } finally {
        await app.stop();
      }
    });
  }
});

// Long enough for any one wait of a case to run out and report what it saw instead.
describe('fatal start-up paths', { timeout: 4 * START_MS }, () => {
  // A report names the failing thread and the source position, then gives the message. Where a
  // display can be opened the player is shown the failure in a dialog as well, and the process
  // waits until it is closed; the report on standard error is written before it.
  const at = String.raw`failed at [^\n]+:\d+:\d+:\n`;
  const cases = [
    {
      name: 'the context thread cannot be created',
      binary: FAULT_APP, args: ['thread'],
      stderr: new RegExp(String.raw`^thread 'main' ${at}unable to create thread with 8MiB stack: [^\n]+\n$`),
    },
    {
      name: 'the context builder fails on its thread',
      binary: FAULT_APP, args: ['context'],
      stderr: new RegExp(String.raw`^thread 'builds the generated app context' ${at}[^\n]+\n` +
        String.raw`the generated app context failed during creation\n$`),
    },
    {
      name: 'the window cannot be created',
      binary: FAULT_APP, args: ['window'],
      stderr: new RegExp(String.raw`^thread 'main' ${at}` +
        String.raw`Failed to setup app: the page "missing\.html" is not in the embedded page table\n$`),
    },
    {
      name: 'no display to open',
      binary: APP, args: [], noDisplay: true,
      stderr: new RegExp(String.raw`^thread 'main' ${at}error while running the application: cannot initialise GTK: [^\n]+\n$`),
    },
  ];
  for (const { name, binary, args, stderr, noDisplay } of cases) {
    test(name, async () => {
      const env = noDisplay ? { ...home.env, DISPLAY: undefined, WAYLAND_DISPLAY: undefined } : home.env;
      const app = runApp(binary, { display: noDisplay ? undefined : xvfb.display, env, args });
      try {
        if (!noDisplay) {
          await waitFor(() => stderr.test(app.output().stderr), 'the report, written before the dialog', { expect: EXPECT.start })
            .catch((error) => { error.message += appOutput(app); throw error; });
          const dialog = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
          assert.equal(app.child.exitCode, null, 'the process waits while the dialog is shown');
          assert.deepEqual(await windowIds(xvfb.display, 'brambleton'), [dialog], 'the dialog alone, no window of the app');
          await closeWindow(xvfb.display, dialog);
        }
        const end = await app.exit;
        assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
        assert.equal(end.stdout, '');
        assert.match(end.stderr, stderr);
      } finally {
        await app.stop();
      }
    });
  }
});

// How the window draws its page here. Under Xvfb there is no GPU render node, so the engine's GL
// would be llvmpipe: the app draws without GL compositing, and its web process never creates a
// GL ES context (a composited page loads libGLESv2 there; bench/README.md has what it costs). Nor
// does GTK look for GL visuals in the app's own process, which would load Mesa's GLX driver there.
const renderNodes = () => (existsSync('/dev/dri') ? readdirSync('/dev/dri').filter((n) => n.startsWith('renderD')) : []);

const nameOf = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
const librariesOf = (pid) => new Set(readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')
  .map((line) => line.split(/\s+/)[5]).filter((path) => path?.includes('.so')).map((path) => path.split('/').pop()));

describe('drawing under Xvfb with software GL', { timeout: 60_000 }, () => {
  test('the page is drawn without GL compositing', { skip: renderNodes().length > 0 && 'this machine has a GPU render node' }, async () => {
    const driven = await startDrivenApp({ display: xvfb.display, env: home.env });
    try {
      // Drawn: the page is complete, its fonts are in, and a frame has gone by since.
      await waitFor(() => driven.session.executeAsync(
        'const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => done(true)));'), 'the page drawn', { expect: EXPECT.start });
      const processes = processTree(driven.driverPid).map((pid) => ({ pid, name: nameOf(pid) }));
      const webProcess = processes.find((p) => p.name.startsWith('WebKitWebProc'));
      assert.ok(processes.some((p) => p.name === 'brambleton') && webProcess, JSON.stringify(processes));
      const libraries = [...librariesOf(webProcess.pid)];
      assert.ok(libraries.some((name) => name.startsWith('libwebkit2gtk-4.1.so')), 'the web engine is mapped');
      assert.deepEqual(libraries.filter((name) => name.startsWith('libGLESv2')), [], 'no GL ES context in the web process');
      const app = processes.find((p) => p.name === 'brambleton');
      const appLibraries = [...librariesOf(app.pid)];
      assert.ok(appLibraries.some((name) => name.startsWith('libgtk-3.so')), 'GTK is mapped in the app');
      assert.deepEqual(appLibraries.filter((name) => name.startsWith('libGLX_mesa')), [], 'no GLX driver in the app');
    } finally {
      await driven.stop();
    }
  });
});
