// How the window draws its page on this machine. Under Xvfb there is no GPU render node, so the
// engine's GL would be llvmpipe: the app draws the page without GL compositing, and its web
// process never creates a GL ES context (a composited page loads libGLESv2 there; measured, and
// see bench/README.md for what it costs).
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { makeHome, startDrivenApp, startXvfb, waitFor } from './harness.mjs';

const renderNodes = () => (existsSync('/dev/dri') ? readdirSync('/dev/dri').filter((n) => n.startsWith('renderD')) : []);

function descendantsOf(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const found = [];
  for (let frontier = [root]; frontier.length;) {
    frontier = [...parents].filter(([, parent]) => frontier.includes(parent)).map(([pid]) => pid);
    found.push(...frontier);
  }
  return found;
}

const nameOf = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
const librariesOf = (pid) => new Set(readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')
  .map((line) => line.split(/\s+/)[5]).filter((path) => path?.includes('.so')).map((path) => path.split('/').pop()));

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

describe('drawing under Xvfb with software GL', { timeout: 60_000 }, () => {
  test('the page is drawn without GL compositing', { skip: renderNodes().length > 0 && 'this machine has a GPU render node' }, async () => {
    const driven = await startDrivenApp({ display: xvfb.display, env: home.env });
    try {
      // Drawn: the page is complete, its fonts are in, and a frame has gone by since.
      await waitFor(() => driven.session.executeAsync(
        'const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => done(true)));'), 'the page drawn');
      const processes = descendantsOf(driven.driverPid).map((pid) => ({ pid, name: nameOf(pid) }));
      const webProcess = processes.find((p) => p.name.startsWith('WebKitWebProc'));
      assert.ok(processes.some((p) => p.name === 'brambleton') && webProcess, JSON.stringify(processes));
      const libraries = [...librariesOf(webProcess.pid)];
      assert.ok(libraries.some((name) => name.startsWith('libwebkit2gtk-4.1.so')), 'the web engine is mapped');
      assert.deepEqual(libraries.filter((name) => name.startsWith('libGLESv2')), [], 'no GL ES context in the web process');
    } finally {
      await driven.stop();
    }
  });
});
