// A request that fails is that request's answer: the page gets it, the log says what failed, and
// the app goes on. A hand-over whose name the answer could not carry is refused before anything
// is stored; a command that fails in the dispatcher (on the event loop) or in the opener (on the
// worker its calls leave the loop for) gets its error reply (the fault build's commands). A
// failure that is no request's still ends the app, with its report and 101.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { FAULT_APP } from '../support/app.mjs';
import { appOutput, closeWindow, makeHome, runApp, startXvfb, windowIds } from '../support/desktop.mjs';
import { EXPECT, run, waitFor } from '../support/processes.mjs';
import { greeting } from '../support/greet-texts.mjs';
import { expectFiles, patterned, SAV, withFields } from '../support/save-files.mjs';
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

const log = () => (existsSync(home.log) ? readFileSync(home.log, 'utf8') : '');

// A hand-over as the page's script makes one, from the page; its status, or how it failed.
const handOver = (s, query, body) => s.executeAsync(`const [query, body, done] = arguments;
  fetch('brambleton://ipc.localhost/__download?' + query, { method: 'POST', mode: 'cors', body })
    .then((r) => done(r.status), (e) => done(String(e)));`, query, body);

describe('a request that fails is answered, and the app goes on', { timeout: 120_000 }, () => {
  test('a hand-over whose name is not UTF-8 once decoded: refused, nothing stored, and the next save whole', async () => {
    const app = await startDrivenApp({ display: xvfb.display, env: home.env });
    try {
      const s = app.session;
      assert.equal(await handOver(s, 'name=%FF.sav&length=3', 'abc'), 400);
      assert.deepEqual(readdirSync(home.downloads), [], 'nothing stored');
      await waitFor(() => log().includes('download refused: its name is not UTF-8'), 'the refusal in the log', { expect: EXPECT.step });

      // A save as the page makes it, stored whole: the copy of a file whose fields hold nothing
      // the save would change is the file itself.
      const sav = withFields(patterned(800, 4), SAV, { money: 1200, score: 34, hp: 80, mp: 40, exp: 9, level: 12,
        str: 120, mag: 300, hit: 40, dep: 15 });
      const savPath = join(home.home, 'Key.sav');
      writeFileSync(savPath, sav);
      await s.sendFiles('#fileInput', [savPath]);
      await waitFor(() => s.execute('return editorSection.classList.contains("visible")'), 'the editor', { expect: EXPECT.step });
      await s.click('#saveBtn');
      await expectFiles(home.downloads, { 'Key.sav': sav });
    } finally {
      await app.stop();
    }
  });

  test('a command that fails on the event loop, and one that fails on a worker: each its error reply, and the next call answered', async () => {
    const app = await startDrivenApp({ display: xvfb.display, env: home.env, binary: FAULT_APP, args: ['handlers'] });
    try {
      const s = app.session;
      assert.deepEqual(await s.invoke('fail', {}), { ok: false, value: 'the call failed: the dispatcher failed on purpose' });
      assert.deepEqual(await s.invoke('plugin:opener|open_url', { url: 'https://example.invalid/' }),
        { ok: false, value: 'the call failed: the opener failed on purpose' });
      assert.deepEqual(await s.invoke('greet', { name: 'Ada' }), { ok: true, value: greeting('Ada') });
      await waitFor(() => log().includes('answering a bridge call failed: the dispatcher failed on purpose') &&
        log().includes('answering a bridge call failed: the opener failed on purpose'), 'both failures in the log', { expect: EXPECT.step });
    } finally {
      await app.stop();
    }
  });

  test('a callback of the event loop that fails outside any request ends the app, with its report and 101', async () => {
    const app = runApp(FAULT_APP, { display: xvfb.display, env: home.env, args: ['loop'] });
    try {
      const report = /^thread 'main' failed at [^\n]+:\d+:\d+:\na callback of the event loop failed on purpose\n$/;
      await waitFor(() => report.test(app.output().stderr), 'the report, written before the dialog', { expect: EXPECT.start })
        .catch((error) => { error.message += appOutput(app); throw error; });
      // The dialog, not the app's own window, which may still be on the screen a moment after it
      // was hidden for the dialog.
      const dialog = await waitFor(async () => {
        for (const id of await windowIds(xvfb.display)) {
          const type = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], { DISPLAY: xvfb.display });
          if (type.stdout.includes('_NET_WM_WINDOW_TYPE_DIALOG')) return id;
        }
        return false;
      }, 'the dialog of the failure', { expect: EXPECT.start });
      await closeWindow(xvfb.display, dialog);
      const end = await app.exit;
      assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
      assert.match(end.stderr, report);
    } finally {
      await app.stop();
    }
  });
});
