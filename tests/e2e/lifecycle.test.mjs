// The executable's life: its window as the X server sees it, a clean end when the window is
// closed, and every fatal start-up path ending with 101 and its report.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  APP, FAULT_APP, closeWindow, makeHome, runApp, startXvfb, waitForWindow, windowInfo, windowIds,
} from './harness.mjs';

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

describe('a run that ends by closing the window', { timeout: 90_000 }, () => {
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
        const window = await waitForWindow(xvfb.display, 'brambleton', 15000, app);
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

describe('fatal start-up paths', { timeout: 60_000 }, () => {
  // A report names the failing thread and the source position, then gives the message.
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
