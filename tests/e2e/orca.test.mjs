// What Orca says, step by step, to a player who opens the app, loads the two saves through the
// file chooser, edits a field and saves, with the keyboard alone: real key events to the X focus,
// a window manager, a session bus of the test's own, a Korean session, and Orca's debug log as the
// speech record. Each step first waits for what the app does — a window made active, the focus
// moved — as the accessibility tree's events tell it (atspi-events.py): a move that never comes is
// the app's fault, and the step fails with the events seen. Then it waits for what Orca must say of
// it and for Orca to fall silent, and checks all it said: each control by the page's name for it
// with its value, never a placeholder in the value's place, and no emoji. Orca runs before the app
// starts (the desktop's screen reader switch on, or Orca started by hand, which turns on only the
// accessibility switch), or is started once the app's window is up.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { APP, ROOT } from '../support/app.mjs';
import { makeHome, runApp, startXvfb, waitForWindow } from '../support/desktop.mjs';
import { displayEnvironment, startSessionBus } from '../support/linux-desktop.mjs';
import { EXPECT, makeTempDir, PYTHON, removeTempDir, run, START_MS, stop, track, waitFor } from '../support/processes.mjs';
import { DAT, patterned, SAV, withFields } from '../support/save-files.mjs';
import { describe, test } from './linux-only.mjs';

const ORCA_RUN = join(ROOT, 'tests/e2e/orca-run.py');
const ATSPI_EVENTS = join(ROOT, 'tests/e2e/atspi-events.py');
const SILENCE_MS = 1000;  // Orca has said all it will of a step when its log stays this long unchanged
const HEAR_MS = 30_000;
const HEARD_IN_MS = 5_000;  // what Orca is expected to take to say a step's words, once the step is done
const MOVE_MS = 10_000;  // the app's focus moves, bounded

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
const DROP_ZONE = '.sav / .dat 파일 선택';
const NOTICE_BUTTON = '다운로드 폴더 열기';

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const whole = (name) => new RegExp(`^${escape(name)}$`);

let locales;

describe('what Orca says', { timeout: 300_000 }, () => {
  before(async () => {
    // Orca speaks the session's language; a system without the Korean locale gets one built here.
    locales = makeTempDir('brambleton-locales-');
    const built = await run('localedef', ['-i', 'ko_KR', '-f', 'UTF-8', join(locales, 'ko_KR.UTF-8')]);
    assert.equal(built.code, 0, `localedef: ${built.stderr}`);
  });
  after(() => { if (locales) removeTempDir(locales); });

  // The desktop's setting turns both switches on; Orca started by hand turns on IsEnabled alone.
  const runningBefore = [
    { how: 'with the desktop\'s screen reader switch on', desktopSwitch: true, on: 'ScreenReaderEnabled, IsEnabled' },
    { how: 'started by hand', desktopSwitch: false, on: 'IsEnabled' },
  ];
  for (const { how, desktopSwitch, on } of runningBefore) {
    test(`Orca running before the app, ${how}: the opening, two loads, every field with its value, an edit and a save`, async (t) => {
      const desk = await startDesk(t.name);
      let app;
      try {
        await desk.startWatcher();
        await desk.startOrca({ desktopSwitch });
        const savPath = desk.file('Key.sav', withFields(patterned(800, 5), SAV, SAV_VALUES));
        const datPath = desk.file('user.dat', withFields(patterned(32, 6), DAT, DAT_VALUES));
        const tinyPath = desk.file('tiny.sav', patterned(100, 7));

        const opening = desk.marks();
        app = runApp(APP, { display: desk.display, env: desk.env });
        await waitForWindow(desk.display, 'brambleton', START_MS, app);
        await desk.moved(opening, { event: 'window:activate', name: whole('brambleton') }, 'the app\'s window made active');
        desk.check('opening', await desk.heard(opening, /brambleton/, 'the window'));
        // The switch that was on as the app started: the bridge came up before the window.
        assert.match(readFileSync(desk.home.log, 'utf8'),
          new RegExp(`accessibility bridge: started before the window \\(on: ${escape(on)}\\)`));

        desk.check('the drop zone', await desk.press(['Tab'], whole(DROP_ZONE), /\.sav \/ \.dat 파일 선택 푸쉬 단추/));

        // A file that cannot be loaded: its error toast takes the focus and is heard at once,
        // then gives the focus back to the drop zone once it has gone, which is heard too.
        const refusing = desk.marks();
        await desk.choose(tinyPath);
        const tooSmall = /^파일이 너무 작아요: tiny\.sav/;
        const alert = await desk.moved(refusing, { name: tooSmall }, 'the error toast taking the focus');
        const refused = await desk.heard(refusing, /^알림 파일이 너무 작아요: tiny\.sav/, 'the error of a file too small');
        desk.check('a refused file', refused);
        const back = await desk.moved(alert, { name: whole(DROP_ZONE) }, 'the focus given back to the drop zone as the toast goes');
        desk.check('the toast gone', await desk.heard(back, /\.sav \/ \.dat 파일 선택 푸쉬 단추/, 'the drop zone again'));

        // A load is heard, by the names of the files loaded, where the focus then is: the next Tab
        // leads to the drop zone again, the one after to the first field with its value.
        let loading = desk.marks();
        await desk.choose(savPath);
        await desk.moved(loading, { name: /^Key\.sav 로드됨/ }, 'the .sav tab\'s status taking the focus');
        desk.check('Key.sav loaded', await desk.heard(loading, /^알림 Key\.sav 로드됨/, 'the .sav file loaded'));
        desk.check('Tab to the drop zone', await desk.press(['Tab'], whole(DROP_ZONE), /\.sav \/ \.dat 파일 선택 푸쉬 단추/));
        loading = desk.marks();
        await desk.choose(datPath);
        await desk.moved(loading, { name: /^user\.dat 로드됨/ }, 'the .dat tab\'s status taking the focus');
        desk.check('user.dat loaded', await desk.heard(loading, /^알림 user\.dat 로드됨/, 'the .dat file loaded'));
        desk.check('Tab to the drop zone again', await desk.press(['Tab'], whole(DROP_ZONE), /\.sav \/ \.dat 파일 선택 푸쉬 단추/));
        desk.check('Tab to 소지금', await desk.press(['Tab'], whole('소지금'), /소지금 입력창 120000/), { 소지금: SAV_VALUES.money });

        // The player types a new amount (its bytes are checked in the saved copy below).
        const typing = desk.marks();
        await desk.keys(['ctrl+a']);
        await desk.type(TYPED_MONEY);
        desk.check('typed', await desk.heard(typing, new RegExp(`^${TYPED_MONEY.at(-1)}\\s*$`), 'the last digit typed'));

        for (const [name, value] of TABBED) {
          const said = await desk.press(['Tab'], whole(name), new RegExp(`${escape(name)} ${value === undefined ? BUTTON : `${FIELD} ${value}`}`));
          desk.check(`Tab to ${name}`, said, value === undefined ? {} : { [name]: value });
        }

        const saved = await desk.press(['Return'], whole(NOTICE_BUTTON), /다운로드 폴더에 저장했어요: Key\.sav, user\.dat/);
        desk.check('the save', saved);
        assert.ok(saved.some((text) => text.includes(`${NOTICE_BUTTON} ${BUTTON}`)), JSON.stringify(saved));
        await waitFor(() => existsSync(join(desk.home.downloads, 'Key.sav')) && existsSync(join(desk.home.downloads, 'user.dat')),
          'both copies in Downloads', { expect: EXPECT.step });
        await waitFor(() => readFileSync(join(desk.home.downloads, 'Key.sav')).readInt32LE(SAV.money) === Number(TYPED_MONEY),
          'the typed money in the saved Key.sav', { expect: EXPECT.step });
        desk.passed();
      } finally {
        desk.report();
        await app?.stop();
        await desk.stop();
      }
    });
  }

  test('Orca started after the app: the window it finds, then a load through the chooser', async (t) => {
    const desk = await startDesk(t.name);
    let app;
    try {
      const savPath = desk.file('Key.sav', withFields(patterned(800, 5), SAV, SAV_VALUES));
      app = runApp(APP, { display: desk.display, env: desk.env });
      await waitForWindow(desk.display, 'brambleton', START_MS, app);
      // No switch on as it started: the bridge came up after the first frame, as for everyone.
      await waitFor(() => existsSync(desk.home.log) && /accessibility bridge: started after the first frame/
        .test(readFileSync(desk.home.log, 'utf8')), 'the bridge after the first frame', { expect: EXPECT.start });
      await waitFor(async () => (await run('xdotool', ['getactivewindow', 'getwindowname'], { DISPLAY: desk.display }))
        .stdout.trim() === 'brambleton', 'the app\'s window active', { expect: EXPECT.start });

      await desk.startWatcher();
      await desk.startOrca({ desktopSwitch: true });
      desk.check('opening', await desk.heard({ speech: 0 }, /brambleton/, 'the window, once Orca is on'));

      desk.check('the drop zone', await desk.press(['Tab'], whole(DROP_ZONE), /\.sav \/ \.dat 파일 선택 푸쉬 단추/));
      const loading = desk.marks();
      await desk.choose(savPath);
      await desk.moved(loading, { name: /^Key\.sav 로드됨/ }, 'the .sav tab\'s status taking the focus');
      desk.check('Key.sav loaded', await desk.heard(loading, /^알림 Key\.sav 로드됨/, 'the .sav file loaded'));
      desk.check('Tab to 소지금', await desk.press(['Tab', 'Tab'], whole('소지금'), /소지금 입력창 120000/), { 소지금: SAV_VALUES.money });
      desk.check('Tab to 점수', await desk.press(['Tab', 'Tab', 'Tab', 'Tab', 'Tab'], whole('점수'), /점수 입력창 3400/),
        { 점수: SAV_VALUES.score });

      // Orca's reading of the rest of the page (KP_Add) names each stat before its value.
      const read = (await desk.press(['KP_Add'], null, /원본 파일을 덮어씌우세요/)).join(' ');
      for (const [name, key] of [['Str (힘)', 'str'], ['Mag (마법)', 'mag'], ['Hit (명중)', 'hit'], ['Dep (방어)', 'dep']])
        assert.match(read, new RegExp(`${escape(name)} ${SAV_VALUES[key]} ${FIELD}`), `${name} in the reading: ${read}`);
      desk.passed();
    } finally {
      desk.report();
      await app?.stop();
      await desk.stop();
    }
  });
});

// A display with a window manager, a session bus and a home of their own, in a Korean session;
// Orca and the watcher of the accessibility events on them when asked; and what the steps heard,
// for the report. The logs of a test that failed are kept in test-results/orca/.
async function startDesk(testName) {
  const xvfb = await startXvfb();
  const home = makeHome();
  const bus = await startSessionBus(home);
  const env = { ...home.env, DBUS_SESSION_BUS_ADDRESS: bus.address, LOCPATH: locales, LANG: 'ko_KR.UTF-8',
    LANGUAGE: 'ko', LC_ALL: 'ko_KR.UTF-8' };
  const children = [];
  const speechLog = join(home.home, 'orca-speech.log');
  const debugLog = join(home.home, 'orca-debug.log');
  const eventLog = join(home.home, 'atspi-events.log');
  const heardInSteps = {};
  let passed = false;
  let orca;

  const wm = track(spawn('openbox', ['--sm-disable'], {
    env: displayEnvironment(xvfb.display, home.env), stdio: 'ignore', detached: true,
  }));
  children.push(wm);
  await waitFor(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { DISPLAY: xvfb.display }))
    .stdout.includes('window id'), 'openbox', { expect: EXPECT.start });

  // An utterance is logged as SPEECH OUTPUT: '…' and what Orca passed with it; one of several
  // lines goes on in lines of their own, indented.
  const utterances = () => [...(existsSync(speechLog) ? readFileSync(speechLog, 'utf8') : '')
    .matchAll(/SPEECH OUTPUT: '((?:.|\n(?= {8}))*?)'(?: ?\{[^{}\n]*\}| voice=\S*)?\s*$/gm)]
    .map((match) => match[1].replace(/\n\s+/g, ' '));
  // The app's focus moves and window activations, as the watcher wrote them.
  const events = () => (existsSync(eventLog) ? readFileSync(eventLog, 'utf8') : '').split('\n').filter(Boolean)
    .map((line) => JSON.parse(line));
  const eventsText = (from = 0) => events().slice(from).map((e) => `${e.event} ${e.role} "${e.name}" (${e.app})`).join('\n');
  // Where the speech and the events stand now: a step looks at what comes after.
  const marks = () => ({ speech: utterances().length, events: events().length });

  // Everything Orca says from `mark` on, once it has said something matching `expected` and then
  // fallen silent.
  async function heard(mark, expected, what) {
    await waitFor(() => utterances().slice(mark.speech).some((text) => expected.test(text)), what,
      { timeout: HEAR_MS, expect: HEARD_IN_MS }).catch((error) => {
      error.message += `\nOrca said: ${JSON.stringify(utterances().slice(mark.speech))}` +
        `\nthe accessibility events since: ${eventsText(mark.events ?? 0)}` +
        (existsSync(home.log) ? `\nthe app's log: ${readFileSync(home.log, 'utf8')}` : '');
      throw error;
    });
    let last = -1;
    let since = Date.now();
    await waitFor(() => {
      const count = utterances().length;
      if (count !== last) { last = count; since = Date.now(); }
      return Date.now() - since >= SILENCE_MS;
    }, `Orca falling silent after ${what}`, { timeout: HEAR_MS, expect: SILENCE_MS + HEARD_IN_MS });
    return utterances().slice(mark.speech);
  }

  // The event from `mark` on (a mark, or an event found before) that matches `wanted` — its kind
  // (a focus move unless named), the object's name (a pattern), and always the app — and the mark
  // just after it. A move that never comes fails the step as the app's own fault.
  async function moved(mark, wanted, what) {
    const from = mark.events ?? 0;
    const matches = (e) => e.app === 'brambleton' && e.event.startsWith(wanted.event ?? 'object:state-changed:focused') &&
      (!wanted.name || wanted.name.test(e.name ?? ''));
    const found = await waitFor(() => {
      const index = events().slice(from).findIndex(matches);
      return index >= 0 && from + index + 1;
    }, what, { timeout: MOVE_MS, expect: EXPECT.step }).catch((error) => {
      throw new Error(`the app did not do it: ${error.message}\nthe accessibility events since: ${eventsText(from)}`);
    });
    return { speech: mark.speech ?? marks().speech, events: found };
  }

  const keys = (list) => run('xdotool', ['key', '--delay', '60', ...list], { DISPLAY: xvfb.display });
  const desk = {
    display: xvfb.display,
    home,
    env,
    marks,
    heard,
    moved,
    keys,
    // Typed as a player who hears each key does: the next once Orca has echoed the last. Typed
    // faster than Orca speaks, a path floods its event queue, and Orca was seen to stop for good
    // while it still worked through the events of a chooser that had closed.
    async type(text) {
      for (const character of text) {
        const before = utterances().length;
        await run('xdotool', ['type', character], { DISPLAY: xvfb.display });
        await waitFor(() => utterances().length > before, `Orca's echo of the key "${character}"`,
          { timeout: HEAR_MS, expect: HEARD_IN_MS });
      }
    },
    file(name, bytes) {
      const path = join(home.home, name);
      writeFileSync(path, bytes);
      return path;
    },
    // Keys, then the focus moved to a control named `focusTo` (none to wait for when null), then
    // what Orca says of it.
    async press(list, focusTo, expected) {
      const mark = marks();
      await keys(list);
      if (focusTo) await moved(mark, { name: focusTo }, `the focus on "${focusTo.source}" after ${list.join(' ')}`);
      return heard(mark, expected, `${list.join(' ')} (${expected})`);
    },
    // Enter on the drop zone opens the engine's chooser; its location field takes the path, and
    // Enter chooses the file, which closes the chooser and makes the app's window active again.
    async choose(path) {
      let mark = marks();
      await keys(['Return']);
      mark = await moved(mark, { event: 'window:activate', name: whole(CHOOSER_TITLE) }, 'the file chooser opened');
      await heard(mark, /파일/, 'the file chooser');
      mark = marks();
      await keys(['ctrl+l']);
      await desk.type(path);
      await heard(mark, new RegExp(escape(path.at(-1))), 'the typed path');
      mark = marks();
      await keys(['Return']);
      await moved(mark, { event: 'window:activate', name: whole('brambleton') }, 'the chooser closed on Enter, the app\'s window active again');
    },
    async startWatcher() {
      let output = '';
      const watcher = track(spawn(PYTHON, [ATSPI_EVENTS, eventLog], {
        env: displayEnvironment(xvfb.display, env), stdio: ['ignore', 'pipe', 'inherit'], detached: true,
      }));
      watcher.stdout.on('data', (d) => { output += d; });
      children.push(watcher);
      await waitFor(() => output.includes('ready') || watcher.exitCode !== null, 'the accessibility events\' watcher',
        { expect: EXPECT.start });
      assert.ok(output.includes('ready'), 'the watcher of the accessibility events did not start');
    },
    // Orca as the desktop starts it, or by hand, its settings written first. The desktop turns its
    // screen reader switch (ScreenReaderEnabled) on and then starts Orca, as its setting does; Orca
    // started by hand turns on the accessibility switch (IsEnabled) alone, itself. Orca leaves as
    // soon as the switch it reads changes under it, so the switch is never turned on after it.
    async startOrca({ desktopSwitch }) {
      if (desktopSwitch) {
        const set = await run('gdbus', ['call', '--session', '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus',
          '--method', 'org.freedesktop.DBus.Properties.Set', 'org.a11y.Status', 'ScreenReaderEnabled', '<true>'], env);
        assert.equal(set.code, 0, `ScreenReaderEnabled: ${set.stderr}`);
      }
      const prefs = join(home.home, 'data', 'orca');
      mkdirSync(prefs, { recursive: true });
      orca = track(spawn(PYTHON, [ORCA_RUN, speechLog, debugLog, prefs], {
        env: displayEnvironment(xvfb.display, env), stdio: 'ignore', detached: true,
      }));
      children.push(orca);
      await heard({ speech: 0 }, /./, 'Orca starting');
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
    passed() { passed = true; },
    report() {
      console.log(`Orca said: ${JSON.stringify(heardInSteps, null, 2)}`);
      if (passed) return;
      if (orca) console.log(`Orca: ${orca.exitCode === null && orca.signalCode === null ? 'still running' : `ended (${orca.exitCode ?? orca.signalCode})`}`);
      const kept = join(ROOT, 'test-results', 'orca', `${new Date().toISOString().replace(/[:.]/g, '-')} ${testName.slice(0, 40)}`);
      mkdirSync(kept, { recursive: true });
      for (const file of [speechLog, debugLog, eventLog, home.log]) if (existsSync(file)) copyFileSync(file, join(kept, file.split('/').pop()));
      console.log(`the logs of this test: ${kept}`);
    },
    async stop() {
      for (const child of children.reverse()) await stop(child);
      await bus.stop();
      await xvfb.stop();
      home.remove();
    },
  };
  return desk;
}
