// The two save files as the end-to-end tests make them, and what the editor shows and saves of them.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { waitFor } from './harness.mjs';

export const SAV = { money: 0x148, score: 0x110, hp: 0x2a4, mp: 0x2a8, exp: 0x2ac, level: 0x2b0,
  str: 0x2b4, mag: 0x2b8, hit: 0x2bc, dep: 0x2c0 };
export const DAT = { stage: 0x08, level: 0x0c, money: 0x10, score: 0x14 };
export const SAVED_TOAST = '✅ 파일 저장 완료! 게임 폴더에 덮어쓰세요';
export const NOT_SAVED_TOAST = '⚠️ 파일을 저장하지 못했어요';

// Every byte differs from its neighbours, so a write at a wrong offset or of a wrong width shows,
// and the two files disagree on money, score and level, so the form's sources show too.
export function patterned(length, seed) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i++) bytes[i] = (i * 37 + seed) & 0xff;
  return bytes;
}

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

// What the page's fields hold, as texts, for the fields of `form`.
export function shownForm(session, form) {
  return session.execute(`return Object.fromEntries(arguments[0].map((id) => [id, document.getElementById(id).value]))`,
    Object.keys(form));
}

export function asTexts(form) {
  return Object.fromEntries(Object.entries(form).map(([k, v]) => [k, String(v)]));
}

// A copy of a loaded file with the form's values written as 32-bit little-endian fields.
export function edited(original, offsets, values) {
  const copy = Buffer.from(original);
  for (const [field, offset] of Object.entries(offsets)) copy.writeUInt32LE(values[field] >>> 0, offset);
  return copy;
}

export function filesIn(folder) {
  return Object.fromEntries(readdirSync(folder).sort().map((name) => [name, readFileSync(join(folder, name))]));
}

// Waits until `folder` holds exactly the expected files with the expected bytes.
export async function expectFiles(folder, expected) {
  const same = (actual) => JSON.stringify(Object.keys(actual)) === JSON.stringify(Object.keys(expected).sort()) &&
    Object.entries(expected).every(([name, bytes]) => actual[name].equals(bytes));
  await waitFor(() => same(filesIn(folder)), 'the downloads', 10_000).catch(() => {});
  const actual = filesIn(folder);
  assert.deepEqual(Object.keys(actual), Object.keys(expected).sort(), `the files in ${folder}`);
  for (const [name, bytes] of Object.entries(expected)) {
    assert.ok(actual[name].equals(bytes), `${name}: got ${actual[name].toString('hex')}, expected ${bytes.toString('hex')}`);
  }
}
