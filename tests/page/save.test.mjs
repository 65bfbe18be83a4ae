// Editing and saving: the bytes of the copies, the stat bars, the shortcuts,
// and the toast with its timers.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { NOTHING_HELD, SAVED } from '../support/page-texts.mjs';
import { DAT, DAT_MIN, SAV, SAV_MIN, withFields } from '../support/save-files.mjs';
import { datFile, savFile, STAT_KEYS, startSuite } from './harness.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const withEditor = (fn, options) => suite.withEditor(fn, options);

function assertSameBytes(actual, expected, label) {
  assert.equal(actual.length, expected.length, `${label}: length`);
  const at = actual.findIndex((b, i) => b !== expected[i]);
  assert.equal(at, -1, `${label}: first difference at byte 0x${at.toString(16)}`);
}

const SAV_VALUES = {
  money: 1111, score: 2222, hp: 3333, mp: 4444, exp: 5555, level: 7,
  str: 101, mag: 202, hit: 303, dep: 404,
};
const DAT_VALUES = { money: 6666, score: 7777, level: 9, stage: 12 };

describe('saved copies', () => {
  const key = savFile('Key.sav', SAV_VALUES);
  const user = datFile('user.dat', DAT_VALUES);
  const cases = [
    {
      name: 'both files, no edit: money and score go to .dat, level to .sav',
      files: [key, user],
      expect: [
        { name: 'Key.sav', from: key, writes: { level: 9 } },
        { name: 'user.dat', from: user, writes: { money: 1111, score: 2222 } },
      ],
    },
    (() => {
      const sav = savFile('save.SAV', { ...SAV_VALUES, level: 0 });
      return {
        name: 'only a .sav file: level 0 becomes 1, stage is written nowhere',
        files: [sav],
        edits: { stage: '5' },
        expect: [{ name: 'save.SAV', from: sav, writes: { level: 1 } }],
      };
    })(),
    (() => {
      const dat = datFile('user.dat', { money: 0, score: 0, level: 0, stage: 0 });
      return {
        name: 'only a .dat file: level and stage 0 become 1, HP and stats are written nowhere',
        files: [dat],
        edits: { hp: '5', str: '6' },
        expect: [{ name: 'user.dat', from: dat, writes: { level: 1, stage: 1 } }],
      };
    })(),
    {
      name: 'typed values: leading integer, fallbacks, and 32-bit wrapping',
      files: [key, user],
      edits: {
        money: '2147483648', score: '4294967296', level: '', stage: '0',
        hp: '12.7', mp: '1e3', exp: '-3.9',
        str: '1500', mag: '-7', hit: '', dep: '0',
      },
      expect: [
        {
          name: 'Key.sav', from: key,
          writes: {
            money: -2147483648, score: 0, level: 1, hp: 12, mp: 1, exp: -3,
            str: 1500, mag: -7, hit: 0, dep: 0,
          },
          bytes: { money: [0x00, 0x00, 0x00, 0x80], score: [0, 0, 0, 0] },
        },
        {
          name: 'user.dat', from: user,
          writes: { money: -2147483648, score: 0, level: 1, stage: 1 },
          bytes: { money: [0x00, 0x00, 0x00, 0x80] },
        },
      ],
    },
    {
      name: 'negative values are stored in two\'s complement',
      files: [key, user],
      edits: { money: '-1', hp: '-2147483649', level: '-5' },
      expect: [
        {
          name: 'Key.sav', from: key,
          writes: { money: -1, hp: 2147483647, level: -5 },
          bytes: { money: [0xff, 0xff, 0xff, 0xff], hp: [0xff, 0xff, 0xff, 0x7f] },
        },
        { name: 'user.dat', from: user, writes: { money: -1, level: -5, score: 2222 } },
      ],
    },
    (() => {
      const sav = savFile('Key.sav', SAV_VALUES, { size: SAV_MIN });
      const dat = datFile('user.dat', DAT_VALUES, { size: DAT_MIN });
      const typed = {
        money: 10, score: 20, level: 30, stage: 40, hp: 50, mp: 60, exp: 70,
        str: 80, mag: 90, hit: 100, dep: 110,
      };
      return {
        name: 'files of exactly 708 and 24 bytes keep every field in place',
        files: [sav, dat],
        edits: Object.fromEntries(Object.entries(typed).map(([k, v]) => [k, String(v)])),
        expect: [
          {
            name: 'Key.sav', from: sav,
            writes: Object.fromEntries(Object.entries(typed).filter(([k]) => k in SAV)),
          },
          {
            name: 'user.dat', from: dat,
            writes: Object.fromEntries(Object.entries(typed).filter(([k]) => k in DAT)),
          },
        ],
      };
    })(),
  ];

  for (const { name, files, edits = {}, expect } of cases) {
    test(name, () => withEditor(async (ed) => {
      await ed.choose(files);
      await ed.fill(edits);
      const copies = await ed.save(expect.length);
      assert.deepEqual(copies.map((c) => c.name), expect.map((e) => e.name));
      expect.forEach((e, i) => {
        const offsets = e.name.toLowerCase().endsWith('.dat') ? DAT : SAV;
        assertSameBytes(copies[i].bytes, withFields(e.from.buffer, offsets, e.writes), e.name);
        for (const [field, bytes] of Object.entries(e.bytes ?? {})) {
          assert.deepEqual([...copies[i].bytes.subarray(offsets[field], offsets[field] + 4)], bytes, field);
        }
      });
      assert.deepEqual(await ed.toast(), { text: SAVED, className: 'toast show' });
    }));
  }

  test('a save leaves the held files as loaded, so a re-fill shows them again', () => withEditor(async (ed) => {
    await ed.choose([key]);
    await ed.fill({ money: '5' });
    const [first] = await ed.save(1);
    assertSameBytes(first.bytes, withFields(key.buffer, SAV, { money: 5 }), 'first save');
    await ed.fill({ hp: '6' });
    const [second] = await ed.save(1);
    assertSameBytes(second.bytes, withFields(key.buffer, SAV, { money: 5, hp: 6 }), 'second save');
    await ed.drop([]);
    const values = await ed.values();
    assert.deepEqual([values.money, values.hp], ['1111', '3333']);
  }));

  test('with nothing held a save offers nothing and says so; the next success looks normal', () => withEditor(async (ed) => {
    await ed.page.evaluate(() => saveFiles());
    assert.deepEqual(await ed.toast(), { text: NOTHING_HELD, className: 'toast error show' });
    await ed.choose([key]);
    // Downloads arrive in order, so had the first save offered anything it
    // would come before this one.
    const [copy] = await ed.save(1);
    assert.equal(copy.name, 'Key.sav');
    assert.deepEqual(await ed.toast(), { text: SAVED, className: 'toast show' });
  }));
});

describe('stat bars and number labels', () => {
  const cases = [
    ['999', '999', 100],
    ['1500', '1500', 100],
    ['500', '500', (500 / 999) * 100],
    ['12.7', '12', (12 / 999) * 100],
    ['1e3', '1', (1 / 999) * 100],
    ['0', '0', 0],
    ['', '0', 0],
    ['-5', '-5', 0],
  ];
  test('typing into a stat input updates its label and bar', () => withEditor(async (ed) => {
    await ed.choose([savFile('Key.sav', SAV_VALUES)]);
    for (const [typed, label, width] of cases) {
      await ed.fill({ hit: typed });
      const shown = await ed.page.evaluate(() => ({
        label: document.getElementById('hit_val').textContent,
        width: document.getElementById('hit_bar').style.width,
      }));
      assert.equal(shown.label, label, `label for ${JSON.stringify(typed)}`);
      assert.match(shown.width, /%$/, `width for ${JSON.stringify(typed)}`);
      assert.ok(Math.abs(parseFloat(shown.width) - width) < 0.001, `width ${shown.width} for ${JSON.stringify(typed)}`);
    }
    // The other stats are left alone.
    assert.equal(await ed.page.textContent('#str_val'), '101');
  }));

  test('loaded values set the bars, a negative one at 0%', () => withEditor(async (ed) => {
    await ed.choose([savFile('Key.sav', { str: -2147483648, mag: 50, hit: 999, dep: 100000 })]);
    const widths = await ed.page.evaluate((keys) => keys.map((k) => parseFloat(document.getElementById(k + '_bar').style.width)), STAT_KEYS);
    const expected = [0, (50 / 999) * 100, 100, 100];
    widths.forEach((w, i) => assert.ok(Math.abs(w - expected[i]) < 0.001, `${STAT_KEYS[i]}: ${w}`));
  }));
});

describe('shortcuts', () => {
  test('money presets set the money field', () => withEditor(async (ed) => {
    await ed.choose([savFile('Key.sav', SAV_VALUES)]);
    for (const [label, value] of [['1만', '10000'], ['10만', '100000'], ['100만', '1000000'], ['999만', '9999999']]) {
      await ed.page.click(`.btn-preset:text-is("${label}")`);
      assert.equal((await ed.values()).money, value, label);
    }
  }));

  test('MAX and reset set every stat with its label and bar', () => withEditor(async (ed) => {
    await ed.choose([savFile('Key.sav', SAV_VALUES)]);
    const stats = () => ed.page.evaluate((keys) => keys.map((k) => [
      document.getElementById(k).value,
      document.getElementById(k + '_val').textContent,
      parseFloat(document.getElementById(k + '_bar').style.width).toFixed(3),
    ]), STAT_KEYS);
    await ed.page.click('.btn-max');
    assert.deepEqual(await stats(), STAT_KEYS.map(() => ['999', '999', '100.000']));
    await ed.page.click('.btn-preset:text-is("🔄 기본값 (50)")');
    assert.deepEqual(await stats(), STAT_KEYS.map(() => ['50', '50', ((50 / 999) * 100).toFixed(3)]));
  }));

  test('shortcuts reach the files only through a save', () => withEditor(async (ed) => {
    const key = savFile('Key.sav', SAV_VALUES);
    const user = datFile('user.dat', DAT_VALUES);
    await ed.choose([key, user]);
    await ed.page.click('.btn-preset:text-is("999만")');
    await ed.page.click('.btn-max');
    const copies = await ed.save(2);
    assertSameBytes(copies[0].bytes, withFields(key.buffer, SAV, {
      money: 9999999, level: 9, str: 999, mag: 999, hit: 999, dep: 999,
    }), 'Key.sav');
    assertSameBytes(copies[1].bytes, withFields(user.buffer, DAT, { money: 9999999, score: 2222 }), 'user.dat');
    await ed.drop([]);
    const values = await ed.values();
    assert.deepEqual([values.money, values.str], ['1111', '101']);
  }));
});

describe('timers', () => {
  test('the toast hides 2800 ms after each showing, and links are revoked after 1000 ms', () => withEditor(async (ed) => {
    await ed.choose([savFile('Key.sav'), datFile('user.dat')]);
    // Time stands still from here on and moves only when the test says so.
    await ed.page.clock.install();
    await ed.page.clock.pauseAt(Date.now() + 60_000);
    await ed.page.evaluate(() => {
      window.revoked = [];
      const revoke = URL.revokeObjectURL.bind(URL);
      URL.revokeObjectURL = (url) => { window.revoked.push(url); revoke(url); };
    });
    const shown = async () => (await ed.toast()).className;
    const revokedCount = () => ed.page.evaluate(() => window.revoked.length);

    await ed.page.click('#saveBtn');
    await ed.nextDownloads(2);
    await ed.page.clock.runFor(999);
    assert.equal(await revokedCount(), 0);
    await ed.page.clock.runFor(1);
    assert.equal(await revokedCount(), 2);

    // A second save within the first one's 2800 ms shows the toast again, but
    // the first removal still fires on time.
    await ed.page.clock.runFor(1000);
    await ed.page.click('#saveBtn');
    await ed.nextDownloads(2);
    assert.equal(await shown(), 'toast show');
    await ed.page.clock.runFor(799);
    assert.equal(await shown(), 'toast show');
    await ed.page.clock.runFor(1);
    assert.equal(await shown(), 'toast');
    await ed.page.clock.runFor(2000);
    assert.equal(await shown(), 'toast');
  }, { fresh: true }));
});
