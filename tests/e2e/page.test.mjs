// What the window shows: the compiled-in page and its fonts from the app's own origin, nothing
// of the disk, and no way for the main frame to leave the app.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { ROOT } from '../support/app.mjs';
import { startAppOnOwnDisplay, windowsOfClass } from '../support/desktop.mjs';
import { EXPECT, sleep, waitFor } from '../support/processes.mjs';
import { describe, test } from './linux-only.mjs';

const APP_PAGE = 'brambleton://localhost/index.html';

let display;
let s;
let stopApp;
before(async () => {
  ({ display, s, stop: stopApp } = await startAppOnOwnDisplay());
});
after(() => stopApp?.());

// Fetches a path of the app's origin from inside the page; the body comes back as base64 so
// that every byte is compared, not a decoded text.
function fetchFromPage(path) {
  return s.executeAsync(`const [path, done] = arguments;
    fetch(path).then(async (r) => {
      const bytes = new Uint8Array(await r.arrayBuffer());
      let binary = '';
      for (const b of bytes) binary += String.fromCharCode(b);
      done({ status: r.status, csp: r.headers.get('content-security-policy'),
        body: btoa(binary) });
    }, (e) => done({ error: String(e) }));`, path);
}

describe('served from the app\'s origin', { timeout: 60_000 }, () => {
  test('the window shows the page', async () => {
    assert.equal(await s.url(), APP_PAGE);
    assert.equal(await s.execute('return typeof saveFiles === "function" && !!document.getElementById("dropZone")'), true);
  });

  const files = [
    { path: '/index.html', file: 'src/index.html' },
    ...readdirSync(join(ROOT, 'src/fonts')).sort().map((name) => ({ path: `/fonts/${name}`, file: `src/fonts/${name}` })),
  ];
  for (const { path, file } of files) {
    test(`${path} is ${file} byte for byte`, async () => {
      const reply = await fetchFromPage(path);
      assert.equal(reply.status, 200);
      assert.equal(reply.csp, null, 'served with no content-security policy');
      const served = Buffer.from(reply.body, 'base64');
      assert.ok(served.equals(readFileSync(join(ROOT, file))), `${path}: ${served.length} bytes served differ from ${file}`);
    });
  }

  // Nothing but the embedded table answers: no file of the disk, however the path is spelt.
  for (const path of [
    '/missing.html', '/fonts/', '/fonts/missing.woff2', '/src/index.html', '/fonts.css', '/INDEX.HTML',
    '/etc/passwd', '/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd', '/..%2f..%2f..%2f..%2fetc%2fpasswd',
    `/%2e%2e/%2e%2e/%2e%2e/%2e%2e${ROOT}/src/index.html`,
  ]) {
    test(`${path} is not found`, async () => {
      const reply = await fetchFromPage(path);
      assert.equal(reply.status, 404, JSON.stringify(reply));
      assert.doesNotMatch(Buffer.from(reply.body, 'base64').toString('latin1'), /root:|<html/i);
    });
  }

  // Each face the page asks for comes from the served fonts, not from a fallback of the system.
  test('the page\'s web fonts load', async () => {
    const faces = await s.executeAsync(`const done = arguments[0];
      Promise.all(['20px "Jua"', '400 20px "Nanum Gothic"', '700 20px "Nanum Gothic"', '800 20px "Nanum Gothic"']
        .map((font) => document.fonts.load(font, '도란솔')
          .then((list) => list.map((f) => [f.family.replace(/"/g, ''), f.weight, f.status].join(' ')))))
        .then(done, (e) => done(String(e)));`);
    assert.deepEqual(faces, [['Jua 400 loaded'], ['Nanum Gothic 400 loaded'], ['Nanum Gothic 700 loaded'],
      ['Nanum Gothic 800 loaded']]);
  });
});

describe('the main frame stays on the app', { timeout: 60_000 }, () => {
  let server;
  let base;
  let hits = 0;
  before(async () => {
    server = createServer((req, res) => {
      hits += 1;
      res.setHeader('Content-Type', 'text/html; charset=utf-8');
      res.end('<!doctype html><title>elsewhere</title><p id="elsewhere">another origin</p>');
    });
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${server.address().port}`;
  });
  // The engine may hold a connection it opened ahead and never sent a request on; the server
  // would wait for its headers' time-out (a minute) before it closes.
  after(() => new Promise((done) => {
    if (!server) return done();
    server.close(done);
    server.closeAllConnections();
  }));

  // A page that was replaced, even by a reload of itself, loses this mark.
  const mark = () => s.execute('window.__stay = (window.__stay || 0) + 1; return window.__stay;');
  const stillHere = async () => ({
    url: await s.url(),
    mark: await s.execute('return window.__stay'),
    editor: await s.execute('return !!document.getElementById("saveBtn") && !document.getElementById("elsewhere")'),
  });

  const cases = [
    { name: 'location.href to an http page', go: (url) => `location.href = ${JSON.stringify(url)}` },
    { name: 'location.replace to an http page', go: (url) => `location.replace(${JSON.stringify(url)})` },
    { name: 'a clicked link to an http page', go: (url) => `const a = document.createElement('a'); a.href = ${JSON.stringify(url)}; document.body.appendChild(a); a.click(); a.remove();` },
    { name: 'a submitted form', go: (url) => `const f = document.createElement('form'); f.method = 'post'; f.action = ${JSON.stringify(url)}; document.body.appendChild(f); f.submit();` },
    { name: 'location.href to a file of the disk', go: () => `location.href = 'file:///etc/passwd'`, offline: true },
    { name: 'window.open of an http page', go: (url) => `window.open(${JSON.stringify(url)}, '_blank')` },
  ];
  for (const { name, go, offline } of cases) {
    test(name, async () => {
      const count = await mark();
      const windowsBefore = await windowsOfClass(display);
      const hitsBefore = hits;
      await s.execute(go(`${base}/away-${count}.html`));
      // Give a navigation the time to happen: until the server was asked, then a little more.
      if (!offline) await waitFor(() => hits > hitsBefore, 'the request', { timeout: 3000, expect: EXPECT.step }).catch(() => {});
      await sleep(700);
      assert.deepEqual(await stillHere(), { url: APP_PAGE, mark: count, editor: true });
      assert.deepEqual(await windowsOfClass(display), windowsBefore, 'no other window opened');
    });
  }
});
