// Save files dragged from another program onto the real window with the pointer: dropped on the
// drop zone they load as when chosen, and a drop anywhere else leaves the editor as it was.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { startAppOnOwnDisplay, windowsOfClass } from '../support/desktop.mjs';
import { NOT_LOADED, OK_LOADED, SAVED, TOO_LARGE, TOO_SMALL } from '../support/page-texts.mjs';
import { dragWithPointer, screenPointOf } from '../support/pointer.mjs';
import { EXPECT, makeTempDir, sleep, waitFor } from '../support/processes.mjs';
import { asTexts, DAT, expectFiles, formOf, patterned, SAV, shownForm, withForm } from '../support/save-files.mjs';
import { describe, test } from './linux-only.mjs';

const APP_PAGE = 'brambleton://localhost/index.html';

let display;
let home;
let s;
let stopApp;
const sav = patterned(800, 23);
const dat = patterned(32, 101);
// The game's folder and the .dat file under Korean names, as a player may have them.
const files = {};

const hasDragLook = () => s.execute('return document.getElementById("dropZone").classList.contains("drag")');

// A point of the drag's path over an element of the page; `look` waits there until the drop zone
// shows, or no longer shows, that it takes the drag.
async function over(css, look) {
  const point = await screenPointOf(s, display, css);
  if (look === undefined) return point;
  return { ...point, reached: () => waitFor(async () => (await hasDragLook()) === look, `the drop zone's look ${look}`, { timeout: 5000, expect: EXPECT.step }) };
}

function tabs() {
  return s.execute('return [savStatus.textContent, datStatus.textContent, tabSav.className, tabDat.className]');
}

describe('files dragged onto the window', { timeout: 120_000 }, () => {
  before(async () => {
    ({ display, home, s, stop: stopApp } = await startAppOnOwnDisplay());
    const saves = join(makeTempDir(), '도란솔1 세이브');
    const elsewhere = join(makeTempDir(), '다른 폴더');
    mkdirSync(saves);
    mkdirSync(elsewhere);
    files.sav = join(saves, 'Key.sav');
    files.dat = join(saves, '유저 데이터.dat');
    files.short = join(elsewhere, 'Key.sav');
    files.large = join(elsewhere, '큰 파일.sav');
    writeFileSync(files.sav, sav);
    writeFileSync(files.dat, dat);
    writeFileSync(files.short, sav.subarray(0, 700));  // ends before the last stat
    writeFileSync(files.large, Buffer.concat([sav, Buffer.alloc(16 * 1024 * 1024 + 1 - sav.length)]));
  });
  after(() => stopApp?.());

  // The page's own refusals: the shell must hand over the file's true size, reading no more than it may.
  const refused = [
    { name: 'too short to be a save', file: () => files.short, toast: `${TOO_SMALL}Key.sav` },
    { name: 'larger than 16 MiB', file: () => files.large, toast: `${TOO_LARGE}큰 파일.sav` },
  ];
  for (const { name, file, toast } of refused) {
    test(`a file ${name}, dropped on the drop zone, is refused with the error toast`, async () => {
      const asked = await dragWithPointer({ display, files: [file()], path: [await over('#dropZone', true)] });
      assert.deepEqual(asked, ['get text/uri-list', 'end'], 'the files are asked for once, as a copy');
      await waitFor(async () => (await s.execute('return toast.textContent')) === toast, 'the toast', { expect: EXPECT.step });
      assert.equal(await s.execute('return toast.className'), 'toast error show');
      assert.deepEqual(await tabs(), [NOT_LOADED, NOT_LOADED, 'file-tab', 'file-tab']);
      assert.equal(await s.execute('return editorSection.classList.contains("visible")'), false);
      assert.equal(await hasDragLook(), false, 'the drop zone looks as before the drag');
    });
  }

  const form = formOf(sav, dat);
  test('both files dropped on the drop zone at once fill the form, and a save gives their edited copies', async () => {
    const asked = await dragWithPointer({
      display, files: [files.sav, files.dat], path: [await over('#dropZone', true)],
    });
    assert.deepEqual(asked, ['get text/uri-list', 'end']);
    await waitFor(() => s.execute('return editorSection.classList.contains("visible")'), 'the editor', { expect: EXPECT.step });
    assert.deepEqual(await tabs(), [OK_LOADED, OK_LOADED, 'file-tab loaded', 'file-tab loaded']);
    assert.deepEqual(await shownForm(s, form), asTexts(form));
    assert.equal(await hasDragLook(), false);

    await s.type('#money', '1234567');
    form.money = 1234567;
    await s.click('#saveBtn');
    await expectFiles(home.downloads, { 'Key.sav': withForm(sav, SAV, form), '유저 데이터.dat': withForm(dat, DAT, form) });
    assert.equal(await s.execute('return toast.textContent'), SAVED);
  });

  test('a file dragged over the drop zone and dropped beside it changes nothing', async () => {
    await s.type('#money', '7654321');  // an edit not saved yet
    // Back up to the drop zone, whichever box scrolls the page: the body, while the notice of the
    // last save is up.
    await s.execute('document.scrollingElement.scrollTop = 0; document.body.scrollTop = 0;');
    const windowsBefore = await windowsOfClass(display);
    const asked = await dragWithPointer({
      display, files: [files.short], path: [await over('#dropZone', true), await over('h1', false)],
    });
    assert.ok(!asked.includes('get text/uri-list') && !asked.includes('delete'), `the source was asked: ${asked}`);
    await sleep(500);
    assert.equal(await s.url(), APP_PAGE, 'the window still shows the editor');
    const newWindows = (await windowsOfClass(display)).filter((id) => !windowsBefore.includes(id));
    assert.deepEqual(newWindows, [], 'no window opened');
    assert.deepEqual(await shownForm(s, form), asTexts({ ...form, money: 7654321 }));
    assert.deepEqual(await tabs(), [OK_LOADED, OK_LOADED, 'file-tab loaded', 'file-tab loaded']);
    assert.equal(await s.execute('return toast.classList.contains("error")'), false);
    assert.equal(await hasDragLook(), false);
  });
});
