// The command bridge seen from a page: the app's own page through window.__SHELL__, and a page of
// another origin in a frame, which must never get a command run.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before } from 'node:test';

import { IDENTIFIER, PRODUCT_NAME, VERSION } from '../support/app.mjs';
import { makeHome, startWindowManager, startXvfb, waitForWindow, windowInfo } from '../support/desktop.mjs';
import { GREET_CASES } from '../support/greet-cases.mjs';
import { MISSING_NAME } from '../support/greet-texts.mjs';
import { EXPECT, sleep, waitFor } from '../support/processes.mjs';
import { startDrivenApp } from '../support/webdriver.mjs';
import { describe, test } from './linux-only.mjs';

const NOT_FOUND = (name) => `Command ${name} not found`;
const REFUSED = (name) => `Command ${name} not allowed by ACL`;
const UNSUPPORTED = (name) => `Command ${name} is not supported by this shell`;

let xvfb;
let wm;
let home;
let app;
let s;
let windowId;
before(async () => {
  xvfb = await startXvfb();
  wm = await startWindowManager(xvfb.display);
  home = makeHome();
  app = await startDrivenApp({ display: xvfb.display, env: home.env });
  s = app.session;
  windowId = await waitForWindow(xvfb.display);
});
after(async () => {
  await app?.stop();
  await wm?.stop();
  await xvfb?.stop();
  home?.remove();
});

// Each case: the command as sent, its arguments (undefined: none given; bytes: a byte buffer),
// and how the page's call must settle.
function table(name, cases) {
  describe(name, { timeout: 60_000 }, () => {
    for (const { cmd, args, bytes, ok, value } of cases) {
      const given = args === undefined ? 'no arguments' : `${bytes ? 'bytes ' : ''}${JSON.stringify(args)}`;
      test(`${JSON.stringify(cmd)} with ${given}`, async () => {
        assert.deepEqual(await s.invoke(cmd, args, { bytes }), { ok, value });
      });
    }
  });
}

// greet's argument cases, from the table every suite plays (greet-cases.json), each sent through
// the page's own __SHELL__.core.invoke: bytes as a byte buffer, JSON exactly as the table writes
// it. invoke writes its arguments with JSON.stringify, which never writes 1e300, -0 or a space
// between the parts; for the one call it is handed the case's text to write instead, and the
// call counts only if invoke wrote its body that way, once.
function sentAsWritten(cmd, { text, bytes }) {
  return s.executeAsync(`const [cmd, text, bytes, done] = arguments;
    let call;
    let written = 0;
    if (bytes) {
      call = window.__SHELL__.core.invoke(cmd, new Uint8Array(bytes));
    } else {
      const stringify = JSON.stringify;
      JSON.stringify = () => { written += 1; return text; };
      try {
        call = window.__SHELL__.core.invoke(cmd, {});
      } finally {
        JSON.stringify = stringify;
      }
    }
    call.then((value) => done({ ok: true, value, written }), (value) => done({ ok: false, value, written }));`,
  cmd, text ?? null, bytes ?? null);
}

describe('greet', { timeout: 60_000 }, () => {
  for (const greetCase of GREET_CASES) {
    test(`"greet" with ${greetCase.label}`, async () => {
      const { written, ...settled } = await sentAsWritten('greet', greetCase);
      assert.equal(written, greetCase.bytes ? 0 : 1, 'the body invoke wrote');
      assert.deepEqual(settled, greetCase.expected);
    });
  }
  // Only the page's API can leave the arguments out, so the table has no such case: invoke then
  // sends an empty object.
  test('"greet" with no arguments', async () => {
    assert.deepEqual(await s.invoke('greet'), { ok: false, value: MISSING_NAME });
  });
});

// Only the exact five bytes "greet" are the command; everything else is an unknown app command.
table('application commands that do not exist', [
  'Greet', 'GREET', 'greet ', ' greet', 'greeting', 'gréet', '', 'plugin', 'plugin-window|title', 'greet%20',
].map((cmd) => ({ cmd, args: { name: 'Ada' }, ok: false, value: NOT_FOUND(cmd) })));

table('permitted group commands', [
  { cmd: 'plugin:app|name', ok: true, value: PRODUCT_NAME },
  { cmd: 'plugin:app|version', ok: true, value: VERSION },
  { cmd: 'plugin:app|identifier', ok: true, value: IDENTIFIER },
  { cmd: 'plugin:window|title', ok: true, value: 'brambleton' },
  { cmd: 'plugin:window|title', args: { label: 'main' }, ok: true, value: 'brambleton' },
  { cmd: 'plugin:window|inner_size', ok: true, value: { width: 800, height: 600 } },
  { cmd: 'plugin:window|outer_size', ok: true, value: { width: 800, height: 600 } },
  { cmd: 'plugin:window|scale_factor', ok: true, value: 1 },
  { cmd: 'plugin:window|is_resizable', ok: true, value: true },
  { cmd: 'plugin:window|is_decorated', ok: true, value: true },
  { cmd: 'plugin:window|is_visible', ok: true, value: true },
  { cmd: 'plugin:window|is_maximized', ok: true, value: false },
  { cmd: 'plugin:window|is_fullscreen', ok: true, value: false },
  { cmd: 'plugin:window|is_minimized', ok: true, value: false },
  { cmd: 'plugin:window|is_closable', ok: true, value: true },
  { cmd: 'plugin:webview|get_all_webviews', ok: true, value: [{ label: 'main', windowLabel: 'main' }] },
  { cmd: 'plugin:webview|webview_size', ok: true, value: { width: 800, height: 600 } },
  { cmd: 'plugin:path|basename', args: { path: '/games/dr/Key.sav' }, ok: true, value: 'Key.sav' },
  { cmd: 'plugin:path|dirname', args: { path: '/games/dr/Key.sav' }, ok: true, value: '/games/dr' },
  { cmd: 'plugin:path|extname', args: { path: '/games/dr/user.dat' }, ok: true, value: 'dat' },
  { cmd: 'plugin:path|join', args: { paths: ['games', 'dr', 'user.dat'] }, ok: true, value: 'games/dr/user.dat' },
  { cmd: 'plugin:path|normalize', args: { path: '/games/./x/../dr//Key.sav' }, ok: true, value: '/games/dr/Key.sav' },
  { cmd: 'plugin:path|is_absolute', args: { path: '/games' }, ok: true, value: true },
  { cmd: 'plugin:path|is_absolute', args: { path: 'games' }, ok: true, value: false },
  // Permitted by the table but not served: a clear error, never a hang.
  ...['plugin:window|current_monitor', 'plugin:webview|internal_toggle_devtools', 'plugin:event|listen',
    'plugin:menu|new', 'plugin:tray|new', 'plugin:image|new', 'plugin:resources|close', 'plugin:path|resolve_directory',
    'plugin:app|bundle_type',
  ].map((cmd) => ({ cmd, args: { label: 'main', path: '/games' }, ok: false, value: UNSUPPORTED(cmd) })),
]);

// Refused by the table before any command group is looked up, under the whole name as sent.
table('refused group commands', [
  'plugin:window|set_title', 'plugin:window|close', 'plugin:window|set_size', 'plugin:window|maximize',
  'plugin:webview|create_webview_window', 'plugin:opener|open_path', 'plugin:app|app_hide',
  'plugin:window|titel', 'plugin:windows|title', 'plugin:window|Title', 'plugin:window|title ', 'plugin:Window|title',
  'plugin:window|title|inner_size', 'plugin:window', 'plugin:|title', 'plugin:nothing|at_all',
].map((cmd) => ({ cmd, args: { label: 'main', value: 'x', path: '/etc/passwd' }, ok: false, value: REFUSED(cmd) })));

// Only the four allowed URL patterns pass; the refusal names the program when one was asked for.
table('the opener\'s URL scope', [
  ['file:///etc/passwd'], ['javascript:alert(1)'], ['ftp://x'], ['data:text/html,hi'], ['httpx://example.com'],
  [' https://example.com'], ['mailt:o@example.com'], ['/etc/passwd'], [''],
  ['ftp://x', 'firefox'], ['file:///bin/sh', '/bin/sh -c id'],
].map(([url, program]) => ({
  cmd: 'plugin:opener|open_url',
  args: program === undefined ? { url } : { url, with: program },
  ok: false,
  value: `Not allowed to open url ${url}${program === undefined ? '' : ` with ${program}`}`,
})));

// A page served on 127.0.0.1 in a frame of the app's page: another origin, so a remote caller.
describe('a frame of another origin', { timeout: 60_000 }, () => {
  const bridge = 'brambleton://ipc.localhost/__bridge/';
  const FRAME = `<!doctype html><meta charset="utf-8"><p>elsewhere</p><script>
    const attempts = [];
    for (const cmd of ['greet', 'plugin:window|internal_toggle_maximize']) {
      for (const mode of ['cors', 'no-cors']) {
        attempts.push([cmd + ' ' + mode, () => fetch(${JSON.stringify(bridge)} + encodeURIComponent(cmd), {
          method: 'POST', mode, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name: 'Eve' }),
        })]);
      }
      attempts.push([cmd + ' text', () => fetch(${JSON.stringify(bridge)} + encodeURIComponent(cmd), {
        method: 'POST', mode: 'no-cors', body: JSON.stringify({ name: 'Eve' }),
      })]);
    }
    attempts.push(['download', () => fetch('brambleton://ipc.localhost/__download?name=Key.sav', {
      method: 'POST', mode: 'no-cors', body: 'written by another origin',
    })]);
    (async () => {
      const report = { shell: typeof window.__SHELL__, origin: location.origin, replies: {} };
      for (const [what, attempt] of attempts) {
        try {
          const response = await attempt();
          report.replies[what] = { status: response.status, text: await response.text() };
        } catch (error) {
          report.replies[what] = 'failed';
        }
      }
      parent.postMessage(report, '*');
    })();
  </script>`;
  let server;
  let frameUrl;
  before(async () => {
    server = createServer((req, res) => {
      res.setHeader('Content-Type', 'text/html; charset=utf-8');
      res.end(FRAME);
    });
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    frameUrl = `http://127.0.0.1:${server.address().port}/frame.html`;
  });
  // The engine may hold a connection it opened ahead and never sent a request on; the server
  // would wait for its headers' time-out (a minute) before it closes.
  after(() => new Promise((done) => {
    if (!server) return done();
    server.close(done);
    server.closeAllConnections();
  }));

  const maximized = async () => ({
    size: await windowInfo(xvfb.display, windowId).then(({ width, height }) => ({ width, height })),
    flag: (await s.invoke('plugin:window|is_maximized')).value,
  });
  const restored = { size: { width: 800, height: 600 }, flag: false };
  const full = () => ({ size: { width: xvfb.width, height: xvfb.height }, flag: true });
  const settle = async (expected) => {
    await waitFor(async () => JSON.stringify(await maximized()) === JSON.stringify(expected), 'the window state', { timeout: 5000, expect: EXPECT.step })
      .catch(() => {});
    return maximized();
  };

  // Without this, "the frame did not maximize the window" would prove nothing.
  test('the app\'s own page can toggle the window maximized and back', async () => {
    assert.deepEqual(await s.invoke('plugin:window|internal_toggle_maximize'), { ok: true, value: null });
    assert.deepEqual(await settle(full()), full());
    assert.deepEqual(await s.invoke('plugin:window|internal_toggle_maximize'), { ok: true, value: null });
    assert.deepEqual(await settle(restored), restored);
  });

  test('sees no __SHELL__, gets no readable reply, and runs nothing', async () => {
    const report = await s.executeAsync(`const [url, done] = arguments;
      window.addEventListener('message', (event) => done(event.data), { once: true });
      const frame = document.createElement('iframe');
      frame.src = url;
      document.body.appendChild(frame);`, frameUrl);
    assert.equal(report.shell, 'undefined');
    assert.match(report.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
    for (const [what, reply] of Object.entries(report.replies)) {
      assert.ok(reply === 'failed' || (reply.status === 0 && reply.text === ''), `${what}: ${JSON.stringify(reply)}`);
    }
    // A maximize that ran would show within this pause; the app's own call above shows the way.
    await sleep(1000);
    assert.deepEqual(await maximized(), restored);
    assert.deepEqual(readdirSync(home.downloads), []);
    assert.equal(await s.url(), 'brambleton://localhost/index.html');
  });
});
