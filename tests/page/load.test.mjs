// Taking files in: kinds by name, which file fills which field, the stat
// rows, re-filling, drops, and the files the editor refuses.
import assert from 'node:assert/strict';
import { mkdtemp, rm, truncate, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { NOT_LOADED, OK_LOADED, TOO_LARGE, TOO_SMALL, UNREADABLE } from '../support/page-texts.mjs';
import { DAT_MIN, SAV_MIN } from '../support/save-files.mjs';
import { datFile, otherFile, savFile, startSuite } from './harness.mjs';

let suite;
let tmp;
before(async () => {
  suite = await startSuite();
  tmp = await mkdtemp(path.join(os.tmpdir(), 'brambleton-page-'));
});
after(async () => {
  await suite?.close();
  if (tmp) await rm(tmp, { recursive: true, force: true });
});

const withEditor = (fn, options) => suite.withEditor(fn, options);

// Every field holds a value unique to its file, so the table below shows
// where each value in the form came from.
const SAV_VALUES = {
  money: 1111, score: 2222, hp: 3333, mp: 4444, exp: 5555, level: 7,
  str: 101, mag: 202, hit: 303, dep: 404,
};
const DAT_VALUES = { money: 6666, score: 7777, level: 9, stage: 12 };

describe('filling the form', () => {
  const cases = [
    {
      name: 'only a .sav file',
      files: [savFile('Key.sav', SAV_VALUES)],
      form: {
        money: '1111', score: '2222', level: '7', stage: '', hp: '3333', mp: '4444', exp: '5555',
        str: '101', mag: '202', hit: '303', dep: '404',
      },
    },
    {
      name: 'only a .dat file',
      files: [datFile('user.dat', DAT_VALUES)],
      form: {
        money: '6666', score: '7777', level: '9', stage: '12', hp: '', mp: '', exp: '',
        str: '50', mag: '50', hit: '50', dep: '50',
      },
    },
    {
      name: 'both files: money and score from .sav, level and stage from .dat',
      files: [savFile('Key.sav', SAV_VALUES), datFile('user.dat', DAT_VALUES)],
      form: {
        money: '1111', score: '2222', level: '9', stage: '12', hp: '3333', mp: '4444', exp: '5555',
        str: '101', mag: '202', hit: '303', dep: '404',
      },
    },
    {
      name: 'both files, .dat listed first: the precedence does not follow the list',
      files: [datFile('user.dat', DAT_VALUES), savFile('Key.sav', SAV_VALUES)],
      form: {
        money: '1111', score: '2222', level: '9', stage: '12', hp: '3333', mp: '4444', exp: '5555',
        str: '101', mag: '202', hit: '303', dep: '404',
      },
    },
    {
      name: 'fields read as signed 32-bit values',
      files: [
        savFile('Key.sav', { money: -1, score: -2147483648, hp: 2147483647, str: -1 }),
        datFile('user.dat', { level: -2147483648, stage: -1 }),
      ],
      form: { money: '-1', score: '-2147483648', hp: '2147483647', level: '-2147483648', stage: '-1', str: '-1' },
    },
  ];

  for (const { name, files, form } of cases) {
    test(name, () => withEditor(async (ed) => {
      await ed.choose(files);
      const values = await ed.values();
      for (const [id, expected] of Object.entries(form)) assert.equal(values[id], expected, id);
    }));
  }
});

describe('file kinds by name', () => {
  const cases = [
    { name: 'save.SAV', tab: 'sav' },
    { name: 'KEY.Sav', tab: 'sav' },
    { name: 'old.sav.dat', tab: 'dat' },
    { name: 'USER.DAT', tab: 'dat' },
    { name: 'Key.sav.bak', tab: null },
    { name: 'notes.txt', tab: null },
    { name: 'sav', tab: null },
  ];
  for (const { name, tab } of cases) {
    test(`${name} → ${tab ? '.' + tab : 'ignored'}`, () => withEditor(async (ed) => {
      const file = tab === 'dat' ? datFile(name) : savFile(name);
      await ed.choose([file]);
      const tabs = await ed.tabs();
      assert.deepEqual(tabs.sav, tab === 'sav' ? [OK_LOADED, 'file-tab loaded'] : [NOT_LOADED, 'file-tab']);
      assert.deepEqual(tabs.dat, tab === 'dat' ? [OK_LOADED, 'file-tab loaded'] : [NOT_LOADED, 'file-tab']);
      assert.equal(await ed.editorVisible(), tab !== null);
      if (tab) {
        // The copy is offered under the name exactly as loaded.
        const [copy] = await ed.save(1);
        assert.equal(copy.name, name);
      }
    }));
  }
});

describe('several files and later loads', () => {
  test('two .sav files in one choice: the later one is held, with its name', () => withEditor(async (ed) => {
    await ed.choose([
      savFile('first.sav', { money: 1 }, { seed: 3 }),
      otherFile('readme.txt'),
      savFile('second.sav', { money: 2 }, { seed: 4 }),
    ]);
    assert.equal((await ed.values()).money, '2');
    const [copy] = await ed.save(1);
    assert.equal(copy.name, 'second.sav');
  }));

  test('a .sav after a .dat fills the existing rows; level stays the .dat one', () => withEditor(async (ed) => {
    await ed.choose([datFile('user.dat', DAT_VALUES)]);
    await ed.page.evaluate(() => { document.getElementById('statsContainer').firstElementChild.dataset.mark = 'first'; });
    await ed.choose([savFile('Key.sav', SAV_VALUES)]);
    const rows = await ed.page.evaluate(() => [...document.getElementById('statsContainer').children]
      .map((row) => row.dataset.mark ?? ''));
    assert.deepEqual(rows, ['first', '', '', '']);
    const values = await ed.values();
    assert.deepEqual(
      [values.level, values.money, values.str, values.dep],
      ['9', '1111', '101', '404'],
    );
    const labels = await ed.page.evaluate(() => ['str', 'dep'].map((k) => document.getElementById(k + '_val').textContent));
    assert.deepEqual(labels, ['101', '404']);
  }));

  test('a later choice replaces the held file of its kind only', () => withEditor(async (ed) => {
    await ed.choose([savFile('Key.sav', { money: 5 }), datFile('user.dat', { stage: 3 })]);
    await ed.choose([datFile('other.dat', { stage: 8 })]);
    const values = await ed.values();
    assert.deepEqual([values.money, values.stage], ['5', '8']);
    const copies = await ed.save(2);
    assert.deepEqual(copies.map((c) => c.name), ['Key.sav', 'other.dat']);
  }));
});

describe('re-filling from the held files', () => {
  const triggers = [
    ['a choice of other files only', (ed) => ed.choose([otherFile('notes.txt')])],
    ['a drop of other files only', (ed) => ed.drop([otherFile('photo.png')])],
    ['a drop with no files', (ed) => ed.drop([])],
  ];
  for (const [name, trigger] of triggers) {
    test(`${name} discards edits in the fields the held files supply`, () => withEditor(async (ed) => {
      await ed.choose([savFile('Key.sav', SAV_VALUES)]);
      await ed.fill({ money: '42', hp: '43', str: '44', stage: '45' });
      await trigger(ed);
      const values = await ed.values();
      // Stage comes from no held file, so the typed value survives.
      assert.deepEqual(
        [values.money, values.hp, values.str, values.stage],
        ['1111', '3333', '101', '45'],
      );
      assert.equal(await ed.page.textContent('#str_val'), '101');
    }));
  }

  test('with nothing held, other files leave the page empty', () => withEditor(async (ed) => {
    await ed.choose([otherFile('notes.txt')]);
    await ed.drop([]);
    assert.equal(await ed.editorVisible(), false);
    assert.equal(await ed.page.evaluate(() => document.getElementById('statsContainer').childElementCount), 0);
    assert.equal((await ed.toast()).text, '');
  }));
});

describe('drops', () => {
  test('files dropped on the zone load like chosen ones', () => withEditor(async (ed) => {
    await ed.drop([savFile('Key.sav', SAV_VALUES), datFile('user.dat', DAT_VALUES)]);
    const tabs = await ed.tabs();
    assert.deepEqual([tabs.sav[0], tabs.dat[0]], [OK_LOADED, OK_LOADED]);
    const values = await ed.values();
    assert.deepEqual([values.money, values.level, values.stage], ['1111', '9', '12']);
    const copies = await ed.save(2);
    assert.deepEqual(copies.map((c) => c.name), ['Key.sav', 'user.dat']);
  }));

  test('dragging over the zone marks it until the drag leaves or drops', () => withEditor(async (ed) => {
    const dataTransfer = await ed.dataTransfer([savFile('Key.sav')]);
    const cls = () => ed.page.getAttribute('#dropZone', 'class');
    await ed.page.dispatchEvent('#fileInput', 'dragover', { dataTransfer });
    assert.equal(await cls(), 'upload-zone drag');
    await ed.page.dispatchEvent('#fileInput', 'dragleave', { dataTransfer });
    assert.equal(await cls(), 'upload-zone');
    await ed.page.dispatchEvent('#fileInput', 'dragover', { dataTransfer });
    const before = await ed.loadsSoFar();
    await ed.page.dispatchEvent('#fileInput', 'drop', { dataTransfer });
    await ed.untilLoadsReach(before + 1);
    assert.equal(await cls(), 'upload-zone');
    await dataTransfer.dispose();
  }));

  test('the zone takes the drop, so the file input keeps its own selection', () => withEditor(async (ed) => {
    const dataTransfer = await ed.dataTransfer([savFile('Key.sav')]);
    const prevented = await ed.page.evaluate((dt) => ['dragover', 'drop'].map((type) => {
      const ev = new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true });
      document.getElementById('fileInput').dispatchEvent(ev);
      return ev.defaultPrevented;
    }), dataTransfer);
    assert.deepEqual(prevented, [true, true]);
    await ed.untilLoadsReach(1);
    assert.equal(await ed.page.evaluate(() => document.getElementById('fileInput').files.length), 0);
    await dataTransfer.dispose();
  }));
});

describe('refused files', () => {
  const tooSmall = [
    { file: savFile('short.sav', {}, { size: SAV_MIN }).buffer.subarray(0, SAV_MIN - 1), name: 'short.sav', kind: 'sav' },
    { file: datFile('short.dat', {}, { size: DAT_MIN }).buffer.subarray(0, DAT_MIN - 1), name: 'short.dat', kind: 'dat' },
    { file: Buffer.alloc(0), name: 'empty.SAV', kind: 'sav' },
  ];
  for (const { file, name, kind } of tooSmall) {
    test(`${name} (${file.length} bytes) is refused; the rest of the choice loads`, () => withEditor(async (ed) => {
      const other = kind === 'sav' ? datFile('user.dat', DAT_VALUES) : savFile('Key.sav', SAV_VALUES);
      await ed.choose([{ name, buffer: file }, other]);
      assert.deepEqual(await ed.toast(), { text: TOO_SMALL + name, className: 'toast error show' });
      const tabs = await ed.tabs();
      assert.deepEqual(tabs[kind], [NOT_LOADED, 'file-tab']);
      assert.equal(tabs[kind === 'sav' ? 'dat' : 'sav'][0], OK_LOADED);
      assert.equal(await ed.editorVisible(), true);
      const copies = await ed.save(1);
      assert.deepEqual(copies.map((c) => c.name), [other.name]);
    }));
  }

  test('a too-small file keeps the held file, its name and tab, and still re-fills', () => withEditor(async (ed) => {
    await ed.choose([savFile('Key.sav', SAV_VALUES)]);
    await ed.fill({ money: '99' });
    await ed.choose([{ name: 'Broken.sav', buffer: Buffer.alloc(100, 0xee) }]);
    assert.equal((await ed.toast()).text, TOO_SMALL + 'Broken.sav');
    assert.equal((await ed.values()).money, '1111');
    const [copy] = await ed.save(1);
    assert.equal(copy.name, 'Key.sav');
  }));

  test('files over 16 MiB are refused before reading; 16 MiB itself is taken', () => withEditor(async (ed) => {
    // Sparse files: large on paper, cheap on disk.
    const huge = path.join(tmp, 'huge.dat');
    await writeFile(huge, '');
    await truncate(huge, 16 * 1024 * 1024 + 1);
    const good = path.join(tmp, 'Key.sav');
    await writeFile(good, savFile('Key.sav', SAV_VALUES).buffer);
    await ed.choose([huge, good]);
    assert.deepEqual(await ed.toast(), { text: TOO_LARGE + 'huge.dat', className: 'toast error show' });
    const tabs = await ed.tabs();
    assert.deepEqual([tabs.sav[0], tabs.dat[0]], [OK_LOADED, NOT_LOADED]);

    const limit = path.join(tmp, 'limit.dat');
    await writeFile(limit, '');
    await truncate(limit, 16 * 1024 * 1024);
    await ed.choose([limit]);
    assert.equal((await ed.tabs()).dat[0], OK_LOADED);
  }));

  test('an unreadable file ends the call at that file, with a message', () => withEditor(async (ed) => {
    const vanishing = path.join(tmp, 'vanish.sav');
    await writeFile(vanishing, savFile('vanish.sav', SAV_VALUES).buffer);
    await ed.choose([vanishing]);
    await ed.fill({ money: '4242' });
    // The chosen file disappears from the disk before it is read again.
    await rm(vanishing);
    await ed.drop([datFile('fresh.dat', DAT_VALUES), 0, datFile('later.dat', { stage: 99 })]);
    assert.deepEqual(await ed.toast(), { text: UNREADABLE + 'vanish.sav', className: 'toast error show' });
    // The earlier file of the drop is held, the later one is never read, and
    // the form is not re-filled.
    assert.equal((await ed.tabs()).dat[0], OK_LOADED);
    const values = await ed.values();
    assert.deepEqual([values.money, values.stage], ['4242', '']);
    const copies = await ed.save(2);
    assert.deepEqual(copies.map((c) => c.name), ['vanish.sav', 'fresh.dat']);
  }));
});
