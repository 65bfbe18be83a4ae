// The editor in the real window with the keyboard alone: from the loaded editor to a save, every
// step a WebDriver key action (no clicks), the downloaded copies compared byte for byte. And no
// English tooltip of the engine over the drop zone.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { startAppOnOwnDisplay, windowsOfClass } from '../support/desktop.mjs';
import { SAVED } from '../support/page-texts.mjs';
import { screenPointOf } from '../support/pointer.mjs';
import { EXPECT, run, sleep, waitFor } from '../support/processes.mjs';
import { DAT, expectFiles, formOf, patterned, SAV, withForm } from '../support/save-files.mjs';
import { describe, test } from './linux-only.mjs';

let display;
let home;
let s;
let stopApp;
const sav = patterned(800, 61);
const dat = patterned(32, 140);
before(async () => {
  ({ display, home, s, stop: stopApp } = await startAppOnOwnDisplay());
  const savPath = join(home.home, 'Key.sav');
  const datPath = join(home.home, 'user.dat');
  writeFileSync(savPath, sav);
  writeFileSync(datPath, dat);
  await s.sendFiles('#fileInput', [savPath, datPath]);
  await waitFor(() => s.execute('return document.getElementById("editorSection").classList.contains("visible")'),
    'the editor', { expect: EXPECT.step });
});
after(() => stopApp?.());

// WebDriver's key codes for the keys that are not characters.
const KEYS = { Tab: '\uE004', Enter: '\uE007', Space: '\uE00D', Control: '\uE009', Escape: '\uE00C', Shift: '\uE008' };

// Presses and releases each key in turn; 'Control+a' holds Control around the a.
function press(...names) {
  const actions = names.flatMap((name) => {
    const [modifier, key] = name.includes('+') ? name.split('+') : [null, name];
    const value = KEYS[key] ?? key;
    const stroke = [{ type: 'keyDown', value }, { type: 'keyUp', value }];
    return modifier ? [{ type: 'keyDown', value: KEYS[modifier] }, ...stroke, { type: 'keyUp', value: KEYS[modifier] }] : stroke;
  });
  return s.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

// What has keyboard focus, told by id or, for a button, by its text.
const focused = () => s.execute(`const el = document.activeElement;
  return el.id || (el.localName === 'button' ? el.textContent : el.localName);`);

describe('the keyboard alone in the real window', { timeout: 90_000 }, () => {
  test('Tab through the editor, edit, press a preset and MAX, and save with Enter, then Space', async () => {
    // From the top of the page: nothing focused yet.
    await s.execute('document.activeElement.blur(); scrollTo(0, 0);');
    const order = [];
    const tab = async () => { await press('Tab'); order.push(await focused()); };

    await tab();  // the drop zone
    await tab();  // money
    for (let i = 0; i < 3; i++) await tab();
    assert.equal(order.at(-1), '100만');
    await press('Space');
    await tab();  // 999만
    await tab();  // score
    await tab();
    assert.equal(order.at(-1), 'level');
    await press('Control+a', '4', '2');
    while (order.length < 17) await tab();
    assert.equal(order.at(-1), '⚡ 전체 MAX (999)');
    await press('Enter');
    await tab();  // reset
    await tab();  // the save control
    assert.deepEqual(order, [
      'fileInput', 'money', '1만', '10만', '100만', '999만', 'score', 'level', 'stage', 'hp', 'mp', 'exp',
      'str', 'mag', 'hit', 'dep', '⚡ 전체 MAX (999)', '🔄 기본값 (50)', 'saveBtn',
    ]);

    const form = { ...formOf(sav, dat), money: 1000000, level: 42, str: 999, mag: 999, hit: 999, dep: 999 };
    const expected = { 'Key.sav': withForm(sav, SAV, form), 'user.dat': withForm(dat, DAT, form) };
    await press('Enter');
    await expectFiles(home.downloads, expected);
    assert.equal(await s.execute('return document.getElementById("toast").textContent'), SAVED);
    // The notice of where the copies went takes the focus; Escape gives it back to the save control.
    await waitFor(async () => (await focused()) === '다운로드 폴더 열기', 'the notice\'s button to have the focus', { expect: EXPECT.step });
    await press('Shift+Tab');
    assert.equal(await focused(), 'saveBtn', 'the notice comes after the page in the Tab order');
    await press('Tab', 'Tab');
    assert.equal(await focused(), '닫기');
    await press('Shift+Tab');
    assert.equal(await focused(), '다운로드 폴더 열기');
    await press('Escape');
    assert.equal(await focused(), 'saveBtn');
    assert.equal(await s.execute('return document.querySelector("[role=status].shell-saved-copies")'), null);

    await press('Space');
    await expectFiles(home.downloads, { ...expected, 'Key (1).sav': expected['Key.sav'], 'user (1).dat': expected['user.dat'] });
    await waitFor(async () => (await focused()) === '다운로드 폴더 열기', 'the second notice\'s button to have the focus', { expect: EXPECT.step });
    await press('Escape');
    assert.equal(await focused(), 'saveBtn');
  });
});

describe('no tooltip of the engine over the drop zone', { timeout: 60_000 }, () => {
  // A tooltip is a small window of the app's own; it shows after the pointer rests a moment.
  let windows;
  before(async () => { windows = await windowsOfClass(display); });
  const others = async () => (await windowsOfClass(display)).filter((id) => !windows.includes(id));

  async function restOnDropZone() {
    await run('xdotool', ['mousemove', '1', '1'], { DISPLAY: display });
    await waitFor(async () => (await others()).length === 0, 'no tooltip', { timeout: 10_000, expect: EXPECT.step });
    await s.execute('scrollTo(0, 0)');
    const point = await screenPointOf(s, display, '#dropZone h3');
    await run('xdotool', ['mousemove', String(point.x), String(point.y)], { DISPLAY: display });
    await run('xdotool', ['mousemove', String(point.x + 4), String(point.y + 2)], { DISPLAY: display });
  }

  test('resting the pointer on the drop zone shows none', async () => {
    // The check proves itself first: with the file input under the pointer, as it once was, the
    // engine shows its tooltip (the chosen files' names).
    const exposed = 'document.getElementById("fileInput").style.pointerEvents = "auto"';
    await s.execute(exposed);
    await restOnDropZone();
    const start = Date.now();
    await waitFor(async () => (await others()).length > 0, 'the engine\'s tooltip over the file input', { timeout: 10_000, expect: EXPECT.step });
    const shownAfter = Date.now() - start;

    await s.execute('document.getElementById("fileInput").style.pointerEvents = ""');
    await restOnDropZone();
    await sleep(Math.max(3 * shownAfter, 3000));
    assert.deepEqual(await others(), []);
  });
});
