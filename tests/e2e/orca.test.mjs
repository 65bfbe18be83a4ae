// What Orca says, step by step, to a player who opens the app, loads the two saves through the
// file chooser, edits a field and saves, with the keyboard alone: real key events to the X focus,
// a window manager, a session bus of the test's own, a Korean session, and Orca's debug log as the
// speech record. Every step waits for what it must hear, then for Orca to fall silent, and checks
// all it said: each control by the page's name for it with its value, never a placeholder in the
// value's place, and no emoji. Once with Orca running before the app starts, once with Orca
// started after the app's window is up.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { APP, ROOT } from '../support/app.mjs';
import { makeHome, runApp, startXvfb, waitForWindow } from '../support/desktop.mjs';
import { displayEnvironment, startSessionBus, windowIds } from '../support/linux-desktop.mjs';
import { makeTempDir, PYTHON, removeTempDir, run, START_MS, stop, track, waitFor } from '../support/processes.mjs';
import { DAT, patterned, SAV, withFields } from '../support/save-files.mjs';
import { describe, test } from './linux-only.mjs';

const ORCA_RUN = join(ROOT, 'tests/e2e/orca-run.py');
const SILENCE_MS = 1000;  // Orca has said all it will of a step when its log stays this long unchanged
const HEAR_MS = 30_000;

// The sample saves: every value differs from its field's placeholder (money and score 0, level
// and stage 1) and from the other values, so a value read from the wrong field shows too.
const SAV_VALUES = { money: 120000, score: 3400, level: 12, hp: 80, mp: 40, exp: 900, str: 120, mag: 300, hit: 40, dep: 15 };
const DAT_VALUES = { money: 777, score: 555, level: 7, stage: 3 };
const TYPED_MONEY = '5000';
// The page's names for its controls, as the page's spec gives the labels (without their emoji),
// with the value each holds once both files are in (level and stage from user.dat). Tab order.
const TABBED = [
  ['1만'], ['10만'], ['100만'], ['999만'],
  ['점수', SAV_VALUES.score], ['레벨', DAT_VALUES.level],
  ['스테이지', DAT_VALUES.stage], ['HP', SAV_VALUES.hp], ['MP', SAV_VALUES.mp], ['Exp', SAV_VALUES.exp],
  ['Str (힘)', SAV_VALUES.str], ['Mag (마법)', SAV_VALUES.mag], ['Hit (명중)', SAV_VALUES.hit], ['Dep (방어)', SAV_VALUES.dep],
  ['전체 MAX (999)'], ['기본값 (50)'], ['수정된 파일 저장하기'],
];
const PLACEHOLDERS = { 소지금: '0', 점수: '0', 레벨: '1', 스테이지: '1' };
const EMOJI = /\p{Extended_Pictographic}/u;
// Orca's Korean words for the roles: a text field, a button.
const FIELD = '입력창';
const BUTTON = '푸쉬 단추';
const CHOOSER_TITLE = '파일 선택';  // the engine's file chooser, in a Korean session

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

let locales;

describe('what Orca says', { timeout: 300_000 }, () => {
  before(async () => {
    // Orca speaks the session's language; a system without the Korean locale gets one built here.
    locales = makeTempDir('brambleton-locales-');
    const built = await run('localedef', ['-i', 'ko_KR', '-f', 'UTF-8', join(locales, 'ko_KR.UTF-8')]);
    assert.equal(built.code, 0, `localedef: ${built.stderr}`);
  });
  after(() => { if (locales) removeTempDir(locales); });

  test('Orca running before the app: the opening, two loads, every field with its value, an edit and a save', async () => {
    const desk = await startDesk();
    let app;
    try {
      await desk.startOrca();
      const savPath = desk.file('Key.sav', withFields(patterned(800, 5), SAV, SAV_VALUES));
      const datPath = desk.file('user.dat', withFields(patterned(32, 6), DAT, DAT_VALUES));
      const tinyPath = desk.file('tiny.sav', patterned(100, 7));

      let mark = desk.mark();
      app = runApp(APP, { display: desk.display, env: desk.env });
      await waitForWindow(desk.display, 'brambleton', START_MS, app);
      desk.check('opening', await desk.heard(mark, /brambleton/, 'the window'));
      // The desktop's switch was on as the app started: the bridge came up before the window.
      assert.match(readFileSync(desk.home.log, 'utf8'), /accessibility bridge: started before the window \(a screen reader is on\)/);

      desk.check('the drop zone', await desk.press(['Tab'], /\.sav \/ \.dat 파일 선택 푸쉬 단추/));

      // A file that cannot be loaded: its error toast is heard at once, then where the focus is
      // once the toast has gone.
      mark = desk.mark();
      await desk.choose(tinyPath);
      const tooSmall = /^알림 파일이 너무 작아요: tiny\.sav/;
      const refused = await desk.heard(mark, tooSmall, 'the error of a file too small');
      desk.check('a refused file', refused);
      // Looked for from the toast on: when Orca did not fall silent before the toast went, what it
      // said then is already in what was heard with the toast.
      const afterToast = mark + refused.findIndex((text) => tooSmall.test(text)) + 1;
      desk.check('the toast gone', await desk.heard(afterToast, /\.sav \/ \.dat 파일 선택 푸쉬 단추/, 'the drop zone again'));

      // A load is heard, by the names of the files loaded, where the focus then is: the next Tab
      // leads to the drop zone again, the one after to the first field with its value.
      mark = desk.mark();
      await desk.choose(savPath);
      desk.check('Key.sav loaded', await desk.heard(mark, /^알림 Key\.sav 로드됨/, 'the .sav file loaded'));
      desk.check('Tab to the drop zone', await desk.press(['Tab'], /\.sav \/ \.dat 파일 선택 푸쉬 단추/));
      mark = desk.mark();
      await desk.choose(datPath);
      desk.check('user.dat loaded', await desk.heard(mark, /^알림 user\.dat 로드됨/, 'the .dat file loaded'));
      desk.check('Tab to the drop zone again', await desk.press(['Tab'], /\.sav \/ \.dat 파일 선택 푸쉬 단추/));
      desk.check('Tab to 소지금', await desk.press(['Tab'], /소지금 입력창 120000/), { 소지금: SAV_VALUES.money });

      // The player types a new amount (its bytes are checked in the saved copy below).
      mark = desk.mark();
      await desk.keys(['ctrl+a']);
      await desk.type(TYPED_MONEY);
      desk.check('typed', await desk.heard(mark, new RegExp(`^${TYPED_MONEY.at(-1)}\\s*$`), 'the last digit typed'));

      for (const [name, value] of TABBED) {
        const said = await desk.press(['Tab'], new RegExp(`${escape(name)} ${value === undefined ? BUTTON : `${FIELD} ${value}`}`));
        desk.check(`Tab to ${name}`, said, value === undefined ? {} : { [name]: value });
      }

      const saved = await desk.press(['Return'], /다운로드 폴더에 저장했어요: Key\.sav, user\.dat/);
      desk.check('the save', saved);
      assert.ok(saved.some((text) => text.includes('다운로드 폴더 열기 푸쉬 단추')), JSON.stringify(saved));
      await waitFor(() => existsSync(join(desk.home.downloads, 'Key.sav')) && existsSync(join(desk.home.downloads, 'user.dat')),
        'both copies in Downloads');
      await waitFor(() => readFileSync(join(desk.home.downloads, 'Key.sav')).readInt32LE(SAV.money) === Number(TYPED_MONEY),
        'the typed money in the saved Key.sav');
    } finally {
      desk.report();
      await app?.stop();
      await desk.stop();
    }
  });

  test('Orca started after the app: the window it finds, then a load through the chooser', async () => {
    const desk = await startDesk();
    let app;
    try {
      const savPath = desk.file('Key.sav', withFields(patterned(800, 5), SAV, SAV_VALUES));
      app = runApp(APP, { display: desk.display, env: desk.env });
      await waitForWindow(desk.display, 'brambleton', START_MS, app);
      // No screen reader as it started: the bridge came up after the first frame, as for everyone.
      await waitFor(() => existsSync(desk.home.log) && /accessibility bridge: started after the first frame/
        .test(readFileSync(desk.home.log, 'utf8')), 'the bridge after the first frame');
      await waitFor(async () => (await run('xdotool', ['getactivewindow', 'getwindowname'], { DISPLAY: desk.display }))
        .stdout.trim() === 'brambleton', 'the app\'s window active');

      await desk.startOrca();
      desk.check('opening', await desk.heard(0, /brambleton/, 'the window, once Orca is on'));

      desk.check('the drop zone', await desk.press(['Tab'], /\.sav \/ \.dat 파일 선택 푸쉬 단추/));
      let mark = desk.mark();
      await desk.choose(savPath);
      desk.check('Key.sav loaded', await desk.heard(mark, /^알림 Key\.sav 로드됨/, 'the .sav file loaded'));
      desk.check('Tab to 소지금', await desk.press(['Tab', 'Tab'], /소지금 입력창 120000/), { 소지금: SAV_VALUES.money });
      desk.check('Tab to 점수', await desk.press(['Tab', 'Tab', 'Tab', 'Tab', 'Tab'], /점수 입력창 3400/), { 점수: SAV_VALUES.score });

      // Orca's reading of the rest of the page (KP_Add) names each stat before its value.
      const read = (await desk.press(['KP_Add'], /원본 파일을 덮어씌우세요/)).join(' ');
      for (const [name, key] of [['Str (힘)', 'str'], ['Mag (마법)', 'mag'], ['Hit (명중)', 'hit'], ['Dep (방어)', 'dep']])
        assert.match(read, new RegExp(`${escape(name)} ${SAV_VALUES[key]} ${FIELD}`), `${name} in the reading: ${read}`);
    } finally {
      desk.report();
      await app?.stop();
      await desk.stop();
    }
  });
});

// A display with a window manager, a session bus and a home of their own, in a Korean session;
// Orca on them when asked; and what the steps heard, for the report.
async function startDesk() {
  const xvfb = await startXvfb();
  const bus = await startSessionBus();
  const home = makeHome();
  const env = { ...home.env, DBUS_SESSION_BUS_ADDRESS: bus.address, LOCPATH: locales, LANG: 'ko_KR.UTF-8',
    LANGUAGE: 'ko', LC_ALL: 'ko_KR.UTF-8' };
  const children = [];
  const speechLog = join(home.home, 'orca-speech.log');
  const heardInSteps = {};

  const wm = track(spawn('openbox', ['--sm-disable'], {
    env: displayEnvironment(xvfb.display, home.env), stdio: 'ignore', detached: true,
  }));
  children.push(wm);
  await waitFor(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { DISPLAY: xvfb.display }))
    .stdout.includes('window id'), 'openbox');

  // An utterance is logged as SPEECH OUTPUT: '…' and what Orca passed with it; one of several
  // lines goes on in lines of their own, indented.
  const utterances = () => [...(existsSync(speechLog) ? readFileSync(speechLog, 'utf8') : '')
    .matchAll(/SPEECH OUTPUT: '((?:.|\n(?= {8}))*?)'(?: ?\{[^{}\n]*\}| voice=\S*)?\s*$/gm)]
    .map((match) => match[1].replace(/\n\s+/g, ' '));

  // Everything Orca says from `mark` on, once it has said something matching `expected` and then
  // fallen silent.
  async function heard(mark, expected, what) {
    await waitFor(() => utterances().slice(mark).some((text) => expected.test(text)), what, HEAR_MS).catch((error) => {
      error.message += `\nOrca said: ${JSON.stringify(utterances().slice(mark))}` +
        (existsSync(home.log) ? `\nthe app's log: ${readFileSync(home.log, 'utf8')}` : '');
      throw error;
    });
    let last = -1;
    let since = Date.now();
    await waitFor(() => {
      const count = utterances().length;
      if (count !== last) { last = count; since = Date.now(); }
      return Date.now() - since >= SILENCE_MS;
    }, `Orca falling silent after ${what}`, HEAR_MS);
    return utterances().slice(mark);
  }

  const keys = (list) => run('xdotool', ['key', '--delay', '60', ...list], { DISPLAY: xvfb.display });
  const desk = {
    display: xvfb.display,
    home,
    env,
    mark: () => utterances().length,
    heard,
    keys,
    type: (text) => run('xdotool', ['type', '--delay', '40', text], { DISPLAY: xvfb.display }),
    file(name, bytes) {
      const path = join(home.home, name);
      writeFileSync(path, bytes);
      return path;
    },
    async press(list, expected) {
      const mark = utterances().length;
      await keys(list);
      return heard(mark, expected, `${list.join(' ')} (${expected})`);
    },
    // Enter on the drop zone opens the engine's chooser; its location field takes the path.
    async choose(path) {
      let mark = utterances().length;
      await keys(['Return']);
      await waitForWindow(xvfb.display, CHOOSER_TITLE, HEAR_MS);
      await heard(mark, /파일/, 'the file chooser');
      mark = utterances().length;
      await keys(['ctrl+l']);
      await desk.type(path);
      await heard(mark, new RegExp(escape(path.at(-1))), 'the typed path');
      await keys(['Return']);
      // The location field's completion may take the first Enter for itself; a player then
      // presses Enter again.
      const chooserGone = async () => (await windowIds(xvfb.display, CHOOSER_TITLE)).length === 0;
      if (!(await waitFor(chooserGone, 'the chooser to close', 5_000).then(() => true, () => false))) {
        process.stderr.write('the chooser is still open 5 s after Enter: Enter again\n');
        await keys(['Return']);
        await waitFor(chooserGone, 'the chooser to close after a second Enter', HEAR_MS);
      }
    },
    // Orca as the desktop starts it, its settings written first; then the desktop's screen
    // reader switch on the accessibility bus, as the desktop's setting sets it.
    async startOrca() {
      const prefs = join(home.home, 'data', 'orca');
      mkdirSync(prefs, { recursive: true });
      children.push(track(spawn(PYTHON, [ORCA_RUN, speechLog, prefs], {
        env: displayEnvironment(xvfb.display, env), stdio: 'ignore', detached: true,
      })));
      await heard(0, /./, 'Orca starting');
      const set = await run('gdbus', ['call', '--session', '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus',
        '--method', 'org.freedesktop.DBus.Properties.Set', 'org.a11y.Status', 'ScreenReaderEnabled', '<true>'], env);
      assert.equal(set.code, 0, `ScreenReaderEnabled: ${set.stderr}`);
    },
    // What a step heard: no emoji, and each field named in `values` with its value, never its
    // placeholder in the value's place.
    check(step, said, values = {}) {
      heardInSteps[step] = said;
      for (const text of said) assert.ok(!EMOJI.test(text), `${step}: an emoji read out in ${JSON.stringify(text)}: ${JSON.stringify(said)}`);
      for (const [name, value] of Object.entries(values)) {
        const spoken = said.filter((text) => text.startsWith(`${name} ${FIELD}`));
        assert.ok(spoken.length > 0, `${step}: ${name} named: ${JSON.stringify(said)}`);
        for (const text of spoken) {
          assert.match(text, new RegExp(`^${escape(name)} ${FIELD} ${value}( |\\.|$)`), `${step}: ${name} read with ${value}`);
          if (name in PLACEHOLDERS && String(value) !== PLACEHOLDERS[name])
            assert.doesNotMatch(text, new RegExp(`${FIELD} ${PLACEHOLDERS[name]}( |\\.|$)`), `${step}: ${name}'s placeholder read`);
        }
      }
    },
    report() { console.log(`Orca said: ${JSON.stringify(heardInSteps, null, 2)}`); },
    async stop() {
      for (const child of children.reverse()) await stop(child);
      await bus.stop();
      await xvfb.stop();
      home.remove();
    },
  };
  return desk;
}
