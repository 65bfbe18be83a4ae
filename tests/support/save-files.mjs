// The game's two save files as the tests know them, written down independently of the page: the
// offset of every field, files made with a pattern, fields written into a copy, which file fills
// which form field, and the copies a save hands back, compared byte for byte.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { EXPECT, waitFor } from './processes.mjs';

// Byte offsets of every field: signed 32-bit little-endian integers.
export const SAV = {
  score: 0x0110, money: 0x0148, hp: 0x02A4, mp: 0x02A8, exp: 0x02AC,
  level: 0x02B0, str: 0x02B4, mag: 0x02B8, hit: 0x02BC, dep: 0x02C0,
};
export const DAT = { stage: 0x08, level: 0x0C, money: 0x10, score: 0x14 };
// The shortest files that hold every field.
export const SAV_MIN = 708;
export const DAT_MIN = 24;

// Every byte differs from its neighbours, so a write one byte off or of a wrong width, or into a
// byte that should have been carried over, changes the copy visibly. Files of different seeds
// differ at every offset, so two loaded files disagree on the fields both hold, and which file
// filled a form field shows.
export function patterned(size, seed = 0) {
  const buf = Buffer.alloc(size);
  for (let i = 0; i < size; i++) buf[i] = (i * 37 + seed * 101 + 13) & 0xff;
  return buf;
}

// Writes `fields` (name -> integer) into a copy of `buf` at `offsets`, wrapping to 32 bits the way
// the game stores them.
export function withFields(buf, offsets, fields) {
  const out = Buffer.from(buf);
  for (const [name, value] of Object.entries(fields)) {
    if (!(name in offsets)) throw new Error(`no offset for ${name}`);
    out.writeInt32LE(Number(BigInt.asIntN(32, BigInt(value))), offsets[name]);
  }
  return out;
}

// A copy of a loaded file with every one of its fields taken from `form`, as a save writes it.
export const withForm = (buf, offsets, form) =>
  withFields(buf, offsets, Object.fromEntries(Object.keys(offsets).map((field) => [field, form[field]])));

// The form after loading both files: money, score, HP, MP, Exp and the stats come from the .sav
// file; level and stage from the .dat file.
export function formOf(sav, dat) {
  return {
    money: sav.readInt32LE(SAV.money), score: sav.readInt32LE(SAV.score), hp: sav.readInt32LE(SAV.hp),
    mp: sav.readInt32LE(SAV.mp), exp: sav.readInt32LE(SAV.exp), level: dat.readInt32LE(DAT.level),
    stage: dat.readInt32LE(DAT.stage), str: sav.readInt32LE(SAV.str), mag: sav.readInt32LE(SAV.mag),
    hit: sav.readInt32LE(SAV.hit), dep: sav.readInt32LE(SAV.dep),
  };
}

// What the page's fields hold, as texts, for the fields of `form` (over a WebDriver session).
export function shownForm(session, form) {
  return session.execute(`return Object.fromEntries(arguments[0].map((id) => [id, document.getElementById(id).value]))`,
    Object.keys(form));
}

export function asTexts(form) {
  return Object.fromEntries(Object.entries(form).map(([k, v]) => [k, String(v)]));
}

export function filesIn(folder) {
  return Object.fromEntries(readdirSync(folder).sort().map((name) => [name, readFileSync(join(folder, name))]));
}

// Waits until `folder` holds exactly the expected files with the expected bytes.
export async function expectFiles(folder, expected) {
  const same = (actual) => JSON.stringify(Object.keys(actual)) === JSON.stringify(Object.keys(expected).sort()) &&
    Object.entries(expected).every(([name, bytes]) => actual[name].equals(bytes));
  await waitFor(() => same(filesIn(folder)), 'the downloads', { timeout: 10_000, expect: EXPECT.step }).catch(() => {});
  const actual = filesIn(folder);
  assert.deepEqual(Object.keys(actual), Object.keys(expected).sort(), `the files in ${folder}`);
  for (const [name, bytes] of Object.entries(expected)) {
    assert.ok(actual[name].equals(bytes), `${name}: got ${actual[name].toString('hex')}, expected ${bytes.toString('hex')}`);
  }
}
