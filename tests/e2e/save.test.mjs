// The editor's whole round trip in the real window: save files picked through the file input,
// edited in the form, saved, and the downloaded copies compared byte for byte.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { literal, PRODUCT_NAME, VERSION } from '../support/app.mjs';
import { startAppOnOwnDisplay, windowsOfClass } from '../support/desktop.mjs';
import { NOT_SAVED, OK_LOADED, SAVED } from '../support/page-texts.mjs';
import { EXPECT, sleep, waitFor } from '../support/processes.mjs';
import {
  asTexts, DAT, expectFiles, filesIn, formOf, patterned, SAV, shownForm, withForm,
} from '../support/save-files.mjs';
import { describe, test } from './linux-only.mjs';

let display;
let home;
let s;
let stopApp;
let savPath;
let datPath;
const sav = patterned(800, 11);
const dat = patterned(32, 200);
before(async () => {
  ({ display, home, s, stop: stopApp } = await startAppOnOwnDisplay());
  // Picked from a folder of their own: only the Downloads folder may receive anything.
  savPath = join(home.home, 'Key.sav');
  datPath = join(home.home, 'user.dat');
  writeFileSync(savPath, sav);
  writeFileSync(datPath, dat);
});
after(() => stopApp?.());

const downloads = () => filesIn(home.downloads);
const expectDownloads = (expected) => expectFiles(home.downloads, expected);

// A toast is hidden 2800 ms after it is shown.
const TOAST_SHOWN_MS = 2800;

// The last save's toast gone, its slide-out ended: the next toast read is the next save's.
async function toastGone() {
  const out = () => s.execute(`const toast = document.getElementById("toast");
    return !toast.classList.contains("show") && toast.getAnimations().length === 0;`);
  await waitFor(out, 'the toast to go', { timeout: TOAST_SHOWN_MS + 5000, expect: TOAST_SHOWN_MS + EXPECT.step });
}

describe('loading, editing and saving both files', { timeout: 90_000 }, () => {
  const numbered = (name, n) => (n === 0 ? name : name.replace(/(\.[^.]+)$/, ` (${n})$1`));
  const form = {};
  const expected = {};
  let saves = 0;

  async function saveAndExpect() {
    const savCopy = withForm(sav, SAV, form);
    const datCopy = withForm(dat, DAT, form);
    await toastGone();
    await s.click('#saveBtn');
    expected[numbered('Key.sav', saves)] = savCopy;
    expected[numbered('user.dat', saves)] = datCopy;
    saves += 1;
    await expectDownloads(expected);
    assert.equal(await s.execute('return document.getElementById("toast").textContent'), SAVED);
  }

  test('both files picked through the file input fill the form', async () => {
    await s.sendFiles('#fileInput', [savPath, datPath]);
    await waitFor(() => s.execute('return document.getElementById("editorSection").classList.contains("visible")'),
      'the editor', { expect: EXPECT.step });
    Object.assign(form, formOf(sav, dat));
    assert.deepEqual(await shownForm(s, form), asTexts(form));
    assert.deepEqual(await s.execute('return [savStatus.textContent, datStatus.textContent]'), [OK_LOADED, OK_LOADED]);
    assert.deepEqual(downloads(), {}, 'loading writes nothing');
  });

  // Each save offers both copies at once; every one must arrive, under a fresh name from the second on.
  // What is typed, and what a save must write of it: the leading integer of the text (12.9 gives
  // 12), the field's fallback for 0 (0 for mp), each value stored in 32 bits.
  const edits = [
    { name: 'a save without edits', typed: {}, written: {} },
    { name: 'a save after typing money', typed: { money: '1234567' }, written: { money: 1234567 } },
    { name: 'a save after typing every kind of field', typed: {
      level: '42', stage: '7', hp: '-1', mp: '0', exp: '12.9', score: '2147483648', str: '1500', dep: '-3',
    }, written: {
      level: 42, stage: 7, hp: -1, mp: 0, exp: 12,
      score: -2147483648,  // 2^31 does not fit: stored modulo 2^32, the bytes 00 00 00 80
      str: 1500, dep: -3,
    } },
  ];
  for (const { name, typed, written } of edits) {
    test(name, async () => {
      for (const [field, text] of Object.entries(typed)) await s.type(`#${field}`, text);
      Object.assign(form, written);
      await saveAndExpect();
    });
  }

  test('saves clicked back to back all arrive', async () => {
    const savCopy = withForm(sav, SAV, form);
    const datCopy = withForm(dat, DAT, form);
    // The toast of a save covers the button for 2.8 s, so a second pointer click would land on
    // the toast; the clicks come from script, straight after one another.
    for (let i = 0; i < 3; i++) {
      await s.execute('document.getElementById("saveBtn").click()');
      expected[numbered('Key.sav', saves)] = savCopy;
      expected[numbered('user.dat', saves)] = datCopy;
      saves += 1;
    }
    await expectDownloads(expected);
  });

  // What the script's hand-overs settle with, counted from the page: each ends in an answer or an error.
  async function countSettledHandOvers() {
    await s.execute(`window.__settled = 0;
      const send = window.__unwrappedFetch ?? window.fetch;
      window.__unwrappedFetch = send;
      window.fetch = (url, init) => {
        if (!String(url).includes('/__download')) return send(url, init);
        const answer = send(url, window.__alter ? window.__alter(init) : init);
        answer.finally(() => { window.__settled += 1; }).catch(() => {});
        return answer;
      };`);
  }
  const toastNow = () => s.execute('const t = document.getElementById("toast"); return [t.textContent, t.className]');

  // A body that loses a byte between page and shell must never land where the player would copy
  // it over the game's file: nothing is stored, and the page's last word is its error toast.
  test('a save cut short on the way: no file, and the page says it was not saved', async () => {
    await countSettledHandOvers();
    await s.execute('window.__alter = (init) => ({ ...init, body: init.body.slice(0, -1) })');
    try {
      await toastGone();
      await s.click('#saveBtn');
      await waitFor(async () => (await s.execute('return window.__settled')) === 2, 'both hand-overs answered', { expect: EXPECT.step });
      await waitFor(async () => (await toastNow())[0] === NOT_SAVED, 'the error toast', { timeout: 10_000, expect: EXPECT.step });
      assert.match((await toastNow())[1], /\berror\b/);
      await expectDownloads(expected);
    } finally {
      await s.execute('delete window.__alter');
    }
  });

  // Whatever sends them, hand-overs without exactly one length that matches the body are refused,
  // with a status that is not 500 (nothing was shown by the shell), and store nothing.
  test('hand-overs with a missing or wrong length are refused and store nothing', async () => {
    const sent = await s.executeAsync(`const done = arguments[0];
      const send = (query, length) => fetch('brambleton://ipc.localhost/__download?name=Probe.sav' + query, {
        method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body: new Uint8Array(length).fill(7),
      }).then((r) => r.status, (e) => 'error ' + e);
      Promise.all([
        send('', 5), send('&length=10', 5), send('&length=3', 5), send('&length=5&length=5', 5),
        send('&length=%2B5', 5), send('&length=0', 0), send('&length=5', 0), send('&length=5', 5),
      ]).then(done);`);
    assert.deepEqual(sent, [400, 400, 400, 400, 400, 400, 400, 200]);
    expected['Probe.sav'] = Buffer.alloc(5, 7);
    await expectDownloads(expected);
  });

  test('the picked files are never written, nor copied anywhere but Downloads', () => {
    assert.ok(readFileSync(savPath).equals(sav));
    assert.ok(readFileSync(datPath).equals(dat));
    const saveFiles = readdirSync(home.home, { recursive: true })
      .filter((name) => /\.(sav|dat)$/i.test(name) && !name.startsWith('Downloads'));
    assert.deepEqual(saveFiles.sort(), ['Key.sav', 'user.dat']);
  });

  // Runs last: it takes the Downloads folder away. Each of the two copies gets its own message.
  test('a download that cannot be stored is shown, not lost in silence', async () => {
    const before = await windowsOfClass(display);
    renameSync(home.downloads, `${home.downloads}.gone`);
    writeFileSync(home.downloads, 'not a folder');
    await toastGone();
    await s.click('#saveBtn');
    const newWindows = async () => (await windowsOfClass(display)).filter((id) => !before.includes(id));
    await waitFor(async () => (await newWindows()).length >= 2, 'the message windows', { timeout: 10_000, expect: EXPECT.step }).catch(() => {});
    await sleep(300);
    assert.equal((await newWindows()).length, 2, 'one message window for each copy that was not stored');
    await waitFor(async () => (await toastNow())[0] === NOT_SAVED, 'the error toast', { timeout: 10_000, expect: EXPECT.step })
      .catch(() => assert.fail('the page still says the files were saved'));
    assert.match((await toastNow())[1], /\berror\b/);
    assert.equal(readFileSync(home.downloads, 'utf8'), 'not a folder');
    assert.deepEqual(readdirSync(`${home.downloads}.gone`).sort(), Object.keys(expected).sort(),
      'nothing went to the old folder');
  });

  // The app's log, for a run nobody watched: each start-up step, the page's load, the first
  // bridge request's header names (never their values) and each file that was not saved.
  test('the log tells what happened', async () => {
    const log = () => (existsSync(home.log) ? readFileSync(home.log, 'utf8') : '');
    // The two copies are stored side by side, so their lines may come in either order.
    const notSaved = ['Key.sav', 'user.dat'].map((name) => `download not saved: ${name}: `);
    await waitFor(() => notSaved.every((line) => log().includes(line)), 'the failed saves in the log', { timeout: 10_000, expect: EXPECT.step });
    const lines = log().split('\n').filter(Boolean);
    for (const line of lines) assert.match(line, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z /);
    const expected = [
      new RegExp(String.raw`start: ${literal(`${PRODUCT_NAME} ${VERSION}`)}, GTK 3\.\d+\.\d+, WebKitGTK 2\.\d+\.\d+$`),
      /compositing: off, no DMA-BUF renderer \(/,
      /navigation: committed brambleton:\/\/localhost\/index\.html$/,
      /navigation: finished brambleton:\/\/localhost\/index\.html$/,
      /first bridge request, header names: .*\bOrigin\b/i,
    ];
    let at = 0;
    for (const pattern of expected) {
      const found = lines.findIndex((line, i) => i >= at && pattern.test(line));
      assert.notEqual(found, -1, `${pattern} after line ${at} of:\n${lines.join('\n')}`);
      at = found;
    }
    for (const line of notSaved) {
      assert.ok(lines.slice(at).some((later) => later.includes(line)), `${line} after line ${at} of:\n${lines.join('\n')}`);
    }
    // The save cut short: each refused copy with what it declared and what arrived, numbers only.
    for (const refused of ['declared length 800, received 799 bytes', 'declared length 32, received 31 bytes']) {
      assert.ok(lines.some((line) => line.endsWith(`download refused: ${refused}`)), `${refused} in:\n${lines.join('\n')}`);
    }
    const headers = lines.find((line) => line.includes('first bridge request'));
    assert.doesNotMatch(headers, /localhost|octet-stream|brambleton:/, 'header names only, no values');
    assert.equal(lines.filter((line) => line.includes('first bridge request')).length, 1);
  });
});
