// The Windows executable against the stand-in WebView2 runtime, with a page that asks things of it:
// files of the app's origin, bridge calls of every shape, download hand-overs, the opener and new
// windows. The stand-in plays the table below as the page (see standin_runtime.cpp) and logs each
// answer under its request's number; each case of the table is a test of its answers, all from one
// run of the app, followed by what the run shows as a whole.
import assert from 'node:assert/strict';
import {
  existsSync, lstatSync, readdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { PRODUCT_NAME, ROOT, VERSION } from '../support/app.mjs';
import { GREET_CASES } from '../support/greet-cases.mjs';
import { greeting } from '../support/greet-texts.mjs';
import { windowIds, windowInfo } from '../support/linux-desktop.mjs';
import { NOT_SAVED } from '../support/page-texts.mjs';
import { EXPECT, makeTempDir, sleep, waitFor } from '../support/processes.mjs';
import {
  appLogFile, appLogLines, bridgeCall, closeWindow, digestOf, downloadsFolder, downloadsLink, forgetRuntimes, handOver, logFaults, logLines,
  normalised, numbered, PAGE_ORIGIN, pageRequest, RECORD_OPENED, reg, responses, runAgainstStandin, START_MS, startWine,
  stopWine, useStandin, waitForWindow, windowsPath,
} from './under-wine.mjs';

// The message box of a download that could not be stored is titled with the page's own words.
const DOWNLOAD_FAILED = NOT_SAVED;
const NAVIGATED = 'navigate brambleton://localhost/index.html with 4 of 4 scripts taken';

let xvfb;
before(async () => {
  xvfb = await startWine();
  await useStandin();
});
after(async () => {
  await forgetRuntimes();
  await stopWine();
});

const json = (answer) => JSON.parse(answer.body.toString('utf8'));

// A file of the app's origin as served: not to be read by any other origin, never cached.
function servedFile(answer, { status, type, body }) {
  assert.ok(answer, 'answered');
  assert.equal(answer.status, status);
  assert.equal(answer.headers.get('content-type'), type);
  assert.equal(answer.headers.get('cache-control'), 'no-store');
  assert.ok(answer.body.equals(body), 'the body byte for byte');
  assert.equal(answer.digest, digestOf(body));
  assert.equal(answer.headers.has('access-control-allow-origin'), false);
}

// The bridge's answer to the app's own page, which may read it: the value as JSON text, byte for
// byte as the page gets it on Linux.
function bridgeReply(answer, { ok, value }) {
  assert.ok(answer, 'answered');
  assert.equal(answer.status, ok ? '200 OK' : '400 Bad Request', answer.body.toString('utf8'));
  assert.equal(answer.headers.get('content-type'), 'application/json');
  assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
  assert.deepEqual(json(answer), value);
}

// The bridge refusing a page of another origin, or none: nothing it could read.
function refusedElsewhere(answer) {
  assert.notEqual(answer.status, '200 OK');
  assert.equal(answer.headers.has('access-control-allow-origin'), false);
}

// A request the program answered off the runtime's event, through the runtime's deferral.
function deferred(run, number) {
  run.has(`request ${number} deferred`);
  run.has(`request ${number} completed`);
}

const everyByte = Buffer.from(Array.from({ length: 256 }, (_, value) => value));
const backwards = Buffer.from(everyByte).reverse();

// Each case: what the page does (`plays`: requests, and new windows), and `check` of the answers
// to its requests, given with their numbers and the whole run (see `run` below).
const call = (command, args, ok, value) => ({
  name: `"${command}" with ${JSON.stringify(args)}`,
  plays: [bridgeCall(command, JSON.stringify(args))],
  check: ({ answers }) => bridgeReply(answers[0], { ok, value }),
});
const windowCommand = (command, value, args = {}) => call(`plugin:window|${command}`, args, true, value);

// greet's argument cases, from the table every suite plays (greet-cases.json): each body exactly
// as the table writes it, or its bytes as an octet-stream body.
const greetCase = ({ label, text, bytes, expected }) => ({
  name: `"greet" with ${label}`,
  plays: [bytes
    ? bridgeCall('greet', Buffer.from(bytes), { contentType: 'application/octet-stream' })
    : bridgeCall('greet', text)],
  check: ({ answers }) => bridgeReply(answers[0], expected),
});

// Beside the table's cases: the run's first bridge call, whose header names the app logs, and the
// one the run without Origin headers looks at.
const greetFromThePage = {
  name: 'greet from the app\'s own page: the greeting, readable by the page',
  plays: [bridgeCall('greet', JSON.stringify({ name: '도란' }))],
  check: ({ answers: [answer] }) => {
    assert.equal(answer.status, '200 OK');
    assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
    assert.equal(json(answer), greeting('도란'));
  },
};

// Two hand-overs of the same name in the same moment: both are stored off the runtime's thread,
// the second asked before the first is answered, and neither overwrites the other.
const twoHandOversAtOnce = {
  name: 'two hand-overs of one name at once: both stored off the runtime\'s thread, each in a file of its own',
  plays: [handOver('Key.sav', everyByte), handOver('Key.sav', backwards)],
  check: ({ answers, numbers: [first, second] }, run) => {
    for (const number of [first, second]) deferred(run, number);
    assert.ok(run.at(`request ${second} deferred`) < Math.min(run.at(`request ${first} completed`), run.at(`request ${second} completed`)),
      run.lines.join('\n'));
    // Each answer names the file its own bytes went into, one of them numbered, with an id of its
    // own, and no path.
    const named = answers.map((answer) => {
      assert.equal(answer.status, '200 OK');
      const { name, id, ...rest } = json(answer);
      assert.deepEqual(rest, {});
      assert.match(id, /^[0-9a-f]{32}$/);
      return { name, id };
    });
    assert.deepEqual(named.map(({ name }) => name).sort(), ['Key (1).sav', 'Key.sav']);
    assert.notEqual(named[0].id, named[1].id);
    assert.ok(readFileSync(join(run.downloads, named[0].name)).equals(everyByte), named[0].name);
    assert.ok(readFileSync(join(run.downloads, named[1].name)).equals(backwards), named[1].name);
    const stored = run.saved.map((file) => readFileSync(file));
    assert.ok(stored.some((bytes) => bytes.equals(everyByte)) && stored.some((bytes) => bytes.equals(backwards)),
      'each hand-over in a file of its own, every byte');
    assert.ok(!existsSync(join(run.downloads, 'Key (2).sav')));
  },
};

const unstorableName = {
  name: 'a hand-over under a name no Windows folder takes: 500, and the user is told in a message box',
  plays: [handOver('Key%3F.sav', everyByte)],
  check: ({ answers: [answer], numbers: [number] }, run) => {
    deferred(run, number);
    assert.equal(answer.status, '500 Internal Server Error');
    assert.equal(answer.body.toString('utf8'), '"not saved"');
    assert.equal(run.boxes, 1, 'one message box, for this hand-over alone');
  },
};

// A name that is not UTF-8 once decoded is no name the answer, JSON text, could carry: refused
// before anything is stored, and the app goes on to store the next save whole.
const nameNotUtf8 = {
  name: 'a hand-over whose name is not UTF-8: refused (400), nothing stored, no message, and the next save whole',
  plays: [handOver('%FF.sav', Buffer.from('abc')), handOver('user.dat', everyByte.subarray(0, 200))],
  check: ({ answers: [refused, saved] }, run) => {
    assert.equal(refused?.status, '400 Bad Request');
    assert.equal(refused.headers.get('access-control-allow-origin'), PAGE_ORIGIN, 'the page may read it');
    assert.ok(run.logged.includes('download refused: its name is not UTF-8'), run.logged.join('\n'));
    assert.equal(saved?.status, '200 OK', saved?.body.toString('utf8'));
    assert.equal(json(saved).name, 'user.dat');
    assert.ok(readFileSync(join(run.downloads, 'user.dat')).equals(everyByte.subarray(0, 200)), 'the next save, every byte');
    assert.deepEqual(readdirSync(run.downloads).sort(), [...run.downloadsBefore, ...run.savedNames].sort(),
      'no file but those of the whole hand-overs');
  },
};

// A body lost or cut short between page and program must never become a file the player copies
// over the game's own: refused without a message box (the page tells the player), logged.
const brokenHandOver = (what, body, received) => ({
  name: `a hand-over ${what}: refused, readable by the page, no file, no message, the log line`,
  plays: [handOver('Key.sav', body, { length: 256 })],
  check: ({ answers: [answer] }, run) => {
    assert.equal(answer?.status, '400 Bad Request');
    assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN, 'the page may read it');
    const line = `download refused: declared length 256, received ${received} bytes`;
    assert.ok(run.logged.includes(line), `"${line}" in the app's log:\n${run.logged.join('\n')}`);
    assert.ok(!run.logged.some((logged) => logged.startsWith('download not saved: Key.sav')), 'nothing shown to the player');
    assert.equal(run.boxes, 1, 'no message box but the one of the name no folder takes');
    assert.deepEqual(readdirSync(run.downloads).sort(), [...run.downloadsBefore, ...run.savedNames].sort(),
      'no file but those of the two whole hand-overs');
  },
});

// The opener, with the system's handler for https replaced by one that records instead of
// browsing: a URL for the system's handler, the same URL for a named program, and a URL outside
// the opener's scope. Its calls are answered through the runtime's deferral, off its event.
const url = 'https://example.com/guide?q="x y"';
const openerCall = (name, args, check) => ({
  name,
  plays: [bridgeCall('plugin:opener|open_url', JSON.stringify(args))],
  check: ({ answers: [answer], numbers: [number] }, run) => {
    deferred(run, number);
    return check(answer, run);
  },
});
const opened = (answer) => {
  assert.equal(answer.status, '200 OK', answer.body.toString('utf8'));
  assert.equal(json(answer), null);
};
const openerCases = [
  openerCall('the opener: a web link goes to the system\'s handler, as one argument', { url }, async (answer, run) => {
    opened(answer);
    const start = (await run.starts()).find((entry) => entry[1] === 'argument https://example.com/guide?q=%22x%20y%22');
    assert.equal(start?.[0], `command line "${run.recorder}" "https://example.com/guide?q=%22x%20y%22"`);
  }),
  openerCall('the opener: the same link to a named program, exactly as given', { url, with: windowsPath(RECORD_OPENED) },
    async (answer, run) => {
      opened(answer);
      const start = (await run.starts()).find((entry) => entry[1] === `argument ${url}`);
      assert.equal(start?.[0], `command line ${run.recorder} "https://example.com/guide?q=\\"x y\\""`);
    }),
  openerCall('the opener: a link outside its scope opens nothing', { url: 'file:///C:/windows/system32/calc.exe' }, (answer) => {
    assert.equal(answer.status, '400 Bad Request');
    assert.equal(json(answer), 'Not allowed to open url file:///C:/windows/system32/calc.exe');
  }),
];

// New windows: every one refused at the runtime; the web link the user opened goes to the opener.
const newWindow = (name, uri, userInitiated, check = () => {}) => ({
  name,
  plays: [{ newWindow: uri, userInitiated }],
  check: (_, run) => {
    run.has(`new window ${uri} (${userInitiated ? 'user' : 'script'}) refused`);
    return check(run);
  },
});

const outsideTheFilters = {
  name: 'a host of the app\'s scheme the program did not ask for: the request never reaches it',
  plays: [{ method: 'GET', uri: 'brambleton://elsewhere.localhost/index.html' }],
  check: ({ answers: [answer], numbers: [number] }, run) => {
    run.has(`request ${number} brambleton://elsewhere.localhost/index.html outside every filter: not raised`);
    assert.equal(answer, undefined);
  },
};

const CASES = [
  {
    name: 'the page: served from the app\'s origin, with its fonts to preload',
    plays: [pageRequest('/index.html')],
    check: ({ answers: [answer] }) => {
      servedFile(answer, { status: '200 OK', type: 'text/html; charset=utf-8', body: readFileSync(join(ROOT, 'src', 'index.html')) });
      assert.match(answer.headers.get('link') ?? '', /<\/fonts\/fonts\.css>; rel=preload; as=style/);
    },
  },
  {
    name: 'a font of the page',
    plays: [pageRequest('/fonts/jua-400.woff2')],
    check: ({ answers: [answer] }) => servedFile(answer,
      { status: '200 OK', type: 'font/woff2', body: readFileSync(join(ROOT, 'src', 'fonts', 'jua-400.woff2')) }),
  },
  {
    name: 'a file the app does not have',
    plays: [pageRequest('/missing.html')],
    check: ({ answers: [answer] }) => servedFile(answer,
      { status: '404 Not Found', type: 'text/plain; charset=utf-8', body: Buffer.from('Not Found') }),
  },
  greetFromThePage,
  ...[['https://example.com', 'of another origin'], [null, 'that names no origin']].map(([origin, what]) => ({
    name: `greet from a page ${what}: refused, nothing to read`,
    plays: [bridgeCall('greet', JSON.stringify({ name: '도란' }), { origin })],
    check: ({ answers: [answer] }) => {
      refusedElsewhere(answer);
      assert.ok(!answer.body.toString('utf8').includes('greeted'), answer.body.toString('utf8'));
    },
  })),
  twoHandOversAtOnce,
  unstorableName,
  nameNotUtf8,
  brokenHandOver('with no body at all', Buffer.alloc(0), 0),
  brokenHandOver('whose body ends after 100 bytes', everyByte.subarray(0, 100), 100),
  {
    name: 'the bridge\'s preflight: the app\'s page may post JSON',
    plays: [{ method: 'OPTIONS', uri: 'brambleton://ipc.localhost/__bridge/greet', origin: PAGE_ORIGIN }],
    check: ({ answers: [answer] }) => {
      assert.equal(answer.status, '204 No Content');
      assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
      assert.equal(answer.headers.get('access-control-allow-methods'), 'POST');
      assert.equal(answer.headers.get('access-control-allow-headers'), 'Content-Type');
      assert.equal(answer.body.length, 0);
    },
  },
  // The bridge's texts, byte for byte as the page gets them on Linux: greet's arguments of every shape.
  ...GREET_CASES.map(greetCase),
  // A group command the table admits and one it denies; the admitted one from elsewhere.
  call('plugin:app|version', {}, true, VERSION),
  call('plugin:window|set_title', { label: 'main', value: 'x' }, false, 'Command plugin:window|set_title not allowed by ACL'),
  ...[['https://example.com', 'a page of another origin'], [null, 'no page at all']].map(([origin, who]) => ({
    name: `"plugin:app|version" asked by ${who}: refused, nothing to read`,
    plays: [bridgeCall('plugin:app|version', '{}', { origin })],
    check: ({ answers: [answer] }) => {
      assert.equal(answer.status, '400 Bad Request');
      refusedElsewhere(answer);
      assert.equal(json(answer), 'Command plugin:app|version not allowed by ACL');
    },
  })),
  // The window group, answered from the Win32 window as the Linux shell answers from its own.
  windowCommand('title', 'brambleton'),
  windowCommand('inner_size', { width: 800, height: 600 }),
  windowCommand('scale_factor', 1),
  ...['is_resizable', 'is_decorated', 'is_visible'].map((command) => windowCommand(command, true)),
  ...['is_maximized', 'is_minimized'].map((command) => windowCommand(command, false)),
  windowCommand('title', 'brambleton', { label: 'main' }),
  {
    name: 'the title bar\'s double click, as the page asks for it: maximised and back, the web view following the client area',
    plays: ['internal_toggle_maximize', 'is_maximized', 'inner_size', 'internal_toggle_maximize', 'is_maximized', 'inner_size']
      .map((command) => bridgeCall(`plugin:window|${command}`, '{}')),
    check: ({ answers }, run) => {
      const toggled = answers.map((answer) => {
        assert.equal(answer?.status, '200 OK', answer?.body.toString('utf8'));
        return json(answer);
      });
      assert.equal(toggled[0], null);
      assert.equal(toggled[1], true);
      assert.ok(toggled[2].width > 800 && toggled[2].height > 600, JSON.stringify(toggled[2]));
      assert.deepEqual(toggled.slice(3), [null, false, { width: 800, height: 600 }]);
      const bounds = run.lines.filter((line) => line.startsWith('controller bounds '));
      assert.equal(bounds.at(-1), 'controller bounds 0,0 800x600');
      assert.ok(bounds.includes(`controller bounds 0,0 ${toggled[2].width}x${toggled[2].height}`), bounds.join('\n'));
      // The X server may learn of the last resize a moment after the program.
      assert.deepEqual(run.shown, { name: 'brambleton', width: 800, height: 600, mapped: true });
    },
  },
  ...openerCases,
  outsideTheFilters,
  newWindow('a middle click on a web link: refused at the runtime, the link given to the opener',
    'https://example.com/new-window', true, async (run) => {
      const start = (await run.starts()).find((entry) => entry[1] === 'argument https://example.com/new-window');
      assert.equal(start?.[0], `command line "${run.recorder}" "https://example.com/new-window"`);
    }),
  newWindow('window.open from a script: refused', 'https://example.com/popup', false),
  newWindow('a link outside the opener\'s scope: refused', 'file:///C:/windows/system32/calc.exe', true),
  newWindow('a link to the app itself: refused', 'brambleton://localhost/index.html', true),
];

// The prefix's handler for https URLs, as the system's opener finds it, replaced while the app runs
// against the stand-in: a browser started from a test must never reach the network.
const HTTPS_HANDLER = String.raw`HKLM\Software\Classes\https\shell\open\command`;
async function handleHttpsWith(command) {
  const query = await reg('query', HTTPS_HANDLER, '/ve');
  const previous = /REG_SZ\s+(.*)$/m.exec(query.stdout)?.[1]?.trimEnd();
  const set = async (value) => {
    const done = await reg('add', HTTPS_HANDLER, '/ve', '/d', value, '/f');
    assert.equal(done.code, 0, `reg add: ${done.stderr}`);
  };
  await set(command);
  return () => (previous === undefined ? reg('delete', HTTPS_HANDLER, '/f') : set(previous));
}

// Closes every message box of a download that failed as it comes: the first `expected` ones
// waited for as long as a start may take, any more until none comes for a second. How many came:
// a box is counted once, though Wine may show it again after a first close.
async function closeEveryFailedDownloadBox(expected) {
  const boxes = new Set();
  for (;;) {
    if (boxes.size < expected) {
      await waitFor(async () => (await windowIds(xvfb.display, DOWNLOAD_FAILED)).some((id) => !boxes.has(id)), 'a message box', { timeout: START_MS, expect: EXPECT.wine });
    }
    const shown = await windowIds(xvfb.display, DOWNLOAD_FAILED);
    if (shown.length === 0) {
      await sleep(1000);
      if ((await windowIds(xvfb.display, DOWNLOAD_FAILED)).length === 0) return boxes.size;
      continue;
    }
    await closeWindow(xvfb.display, shown[0]);
    boxes.add(shown[0]);
    await waitFor(async () => !(await windowIds(xvfb.display, DOWNLOAD_FAILED)).includes(shown[0]), 'the box to close', { timeout: 10_000, expect: EXPECT.step });
  }
}

// Runs the app against the stand-in playing `cases` until every request is answered, closes the
// message boxes (`boxes` of them expected, at least) and then the window; what the run gave, with
// each case's answers by its numbers.
async function playToTheEnd(cases, env, { boxes: expectedBoxes = 0, whileShown = async () => {} } = {}) {
  const { events, numbers } = numbered(cases);
  const { app, log } = runAgainstStandin(env, events);
  try {
    const window = await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
    await waitFor(() => logLines(log).includes('requests answered'), 'the requests', { timeout: START_MS, expect: EXPECT.wine })
      .catch((error) => { throw new Error(`${error.message}\n${logLines(log).join('\n')}`); });
    const boxes = await closeEveryFailedDownloadBox(expectedBoxes);
    const facts = await whileShown(window);
    await closeWindow(xvfb.display, window);
    const end = normalised(await app.exit);
    const lines = logLines(log);
    const answered = responses(lines, log);
    return {
      ...facts, boxes, end, lines, answered,
      answersOf: (played) => ({ answers: numbers.get(played).map((number) => answered.get(number)), numbers: numbers.get(played) }),
      has: (line) => assert.ok(lines.includes(line), `"${line}" in the log:\n${lines.join('\n')}`),
      at: (line) => lines.indexOf(line),
      logged: appLogLines(),
    };
  } finally {
    await app.stop();
  }
}

// The opener's cases play only where the system's handler records.
const withoutTheOpener = CASES.filter((played) => !openerCases.includes(played));

describe('against a stand-in WebView2 runtime, a page\'s requests', { timeout: 300_000 }, () => {
  let restoreHandler;
  let run;
  before(async () => {
    restoreHandler = await handleHttpsWith(`"${windowsPath(RECORD_OPENED)}" "%1"`);
    const downloads = downloadsFolder();
    const savedNames = ['Key.sav', 'Key (1).sav', 'user.dat'];
    const saved = savedNames.map((name) => join(downloads, name));
    for (const file of saved) rmSync(file, { force: true });
    const downloadsBefore = readdirSync(downloads);
    rmSync(appLogFile(), { force: true });
    const openedLog = join(makeTempDir('brambleton-opened-'), 'opened.log');
    run = await playToTheEnd(CASES, { OPENED_LOG: windowsPath(openedLog) }, {
      boxes: 1,
      // Back from the page's maximise toggle; the X server may learn of the last resize a moment later.
      whileShown: async (window) => {
        let shown;
        await waitFor(async () => {
          shown = await windowInfo(xvfb.display, window);
          return shown.width === 800 && shown.height === 600;
        }, 'the window at 800 × 600 on the X server', { timeout: 5_000, expect: EXPECT.step }).catch(() => {});
        return { shown };
      },
    });
    Object.assign(run, { downloads, downloadsBefore, saved, savedNames, recorder: windowsPath(RECORD_OPENED) });
    // The programs the opener started, each with its command line and arguments, once all three
    // have written them down.
    let starts;
    run.starts = async () => {
      starts ??= await waitFor(() => existsSync(openedLog) && readFileSync(openedLog, 'utf8').split('end\n').length === 4,
        'the three programs the opener started', { timeout: 10_000, expect: EXPECT.wine }).then(() => readFileSync(openedLog, 'utf8').split('end\n')
        .filter(Boolean).map((entry) => entry.split('\n').filter(Boolean)));
      return starts;
    };
  });
  after(async () => {
    for (const file of run?.saved ?? []) rmSync(file, { force: true });
    await restoreHandler?.();
  });

  for (const played of CASES) {
    test(played.name, () => played.check(run.answersOf(played), run));
  }

  // What the run shows as a whole.
  test('the window gets its web view as the runtime documents it', () => {
    run.has('create environment: runtime type 1, check running instance true, apartment single-threaded');
    assert.ok(run.lines.some((line) => /^user data folder C:\\users\\[^\\]+\\AppData\\Local\\com\.brambleton\.app$/i.test(line)),
      run.lines.join('\n'));
    for (const line of [
      'default background FF1A0800',
      'options: scheme brambleton secure true authority true origins brambleton://localhost',
      'controller for the window "brambleton", client area 800x600',
      'controller bounds 0,0 800x600',
      'controller visible true',
      'setting AreDevToolsEnabled false',
      // No browser keys (reload, print, find) and no zoom keys, as the window's configuration has them.
      'setting AreBrowserAcceleratorKeysEnabled false',
      'setting IsZoomControlEnabled false',
    ]) run.has(line);
  });

  // The scripts (the two global ones, the download hand-over and the opener's link clicks) before
  // the page, all taken; both hosts of the app's scheme served before the page is loaded.
  test('the scripts and the scheme\'s handler are in place before the page, and navigations away are cancelled', () => {
    const scripts = run.lines.filter((line) => /^script \d+ added/.test(line));
    assert.equal(scripts.length, 4, run.lines.join('\n'));
    run.has(NAVIGATED);
    assert.ok(run.at(NAVIGATED) > run.at(scripts.at(-1)));
    run.has('navigation brambleton://localhost/index.html allowed');
    run.has('navigation https://example.com/elsewhere cancelled');
    run.has('navigation file:///C:/users/player/Documents/Key.sav cancelled');
    for (const host of ['localhost', 'ipc.localhost']) {
      run.has(`resource filter brambleton://${host}/* context 0`);
      assert.ok(run.at(`resource filter brambleton://${host}/* context 0`) < run.at(NAVIGATED), host);
    }
    run.has('resource handler added');
    run.has('new window handler added');
  });

  test('every request within the program\'s filters is answered, and nothing else is', () => {
    const raised = CASES.filter((played) => played !== outsideTheFilters).flatMap((played) => run.answersOf(played).numbers);
    assert.deepEqual([...run.answered.keys()].sort((a, b) => a - b), raised, run.lines.join('\n'));
  });

  test('the opener started the three programs asked for, and the runtime opened no window of its own', async () => {
    assert.ok(!run.lines.some((line) => line.endsWith('opened by the runtime')), run.lines.join('\n'));
    const starts = await run.starts();
    assert.deepEqual(starts.map((start) => start.slice(1)).sort(), [
      [`argument ${url}`],
      ['argument https://example.com/guide?q=%22x%20y%22'],
      ['argument https://example.com/new-window'],
    ].sort(), starts.join('\n'));
  });

  test('closing the window ends with 0, every object released, no handler left with the runtime', () => {
    assert.equal(run.end.code, 0, `exit code (stderr: ${run.end.stderr})`);
    assert.equal(run.end.stdout, '');
    assert.equal(run.end.stderr, '');
    run.has('controller closed');
    for (const object of ['environment', 'controller', 'web view', 'settings', 'request', 'request headers',
      'request arguments', 'response', 'deferral', 'new window arguments']) {
      run.has(`${object} released`);
      assert.ok(run.at(`${object} released`) > run.at(NAVIGATED), object);
    }
    run.has('at exit: 0 handler references held by the runtime');
    assert.deepEqual(logFaults(run.lines), []);
  });

  test('the app\'s own log: a line per start-up step, the header names of the first bridge call', () => {
    for (const line of [
      `start: ${PRODUCT_NAME} ${VERSION}, Windows`,
      // The stand-in's own version resource, as Microsoft's loader reads it.
      'runtime: 138.0.3351.48, as Microsoft\'s loader finds it',
      'web view: created in the window "main"',
      'navigation: starting brambleton://localhost/index.html',
      'navigation: cancelled https://example.com/elsewhere',
      'first bridge request, header names: Origin Content-Type',
    ]) assert.ok(run.logged.includes(line), `"${line}" in the app's log:\n${run.logged.join('\n')}`);
    // The log is kept beside the profile the environment says it uses.
    assert.ok(run.logged.some((line) => /^environment: created, browser version 138\.0\.3351\.48, user data folder C:\\users\\[^\\]+\\AppData\\Local\\com\.brambleton\.app$/i.test(line)),
      run.logged.join('\n'));
  });
});

describe('against a stand-in WebView2 runtime, the same requests in other conditions', { timeout: 300_000 }, () => {
  test('requests without an Origin header: refused, and the header names the engine sent are logged', async () => {
    rmSync(appLogFile(), { force: true });
    const run = await playToTheEnd(withoutTheOpener, { STANDIN_NO_ORIGIN: '1' });
    assert.equal(run.end.code, 0, `exit code (stderr: ${run.end.stderr})`);
    assert.notEqual(run.answersOf(greetFromThePage).answers[0].status, '200 OK', 'greet without an Origin is remote');
    for (const answer of run.answersOf(twoHandOversAtOnce).answers) assert.notEqual(answer.status, '200 OK', 'a hand-over');
    assert.ok(run.logged.includes('first bridge request, header names: Content-Type'), run.logged.join('\n'));
    assert.deepEqual(logFaults(run.lines), []);
  });

  // A runtime may refuse to let a request wait (GetDeferral failing): what would leave the event
  // loop is then refused at once, never stored on the loop's thread nor shown inside the runtime's
  // event, and not with 500, so that the page's script gives the bytes to the engine's download.
  test('a runtime that will not let a hand-over wait: refused at once, not 500, nothing stored, no message box', async () => {
    const folder = downloadsFolder();
    const before = readdirSync(folder);
    rmSync(appLogFile(), { force: true });
    const run = await playToTheEnd([twoHandOversAtOnce, greetFromThePage], { STANDIN_REFUSE_DEFERRAL: '1' });
    assert.equal(run.end.code, 0, `exit code (stderr: ${run.end.stderr})`);
    assert.equal(run.boxes, 0, 'no message box');
    for (const answer of run.answersOf(twoHandOversAtOnce).answers) {
      assert.equal(answer.status, '503 Service Unavailable');
      assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN, 'the page may read it');
    }
    assert.equal(json(run.answersOf(greetFromThePage).answers[0]), greeting('도란'), 'what stays on the loop, as ever');
    assert.deepEqual(readdirSync(folder), before);
    const refused = 'download refused: the engine cannot keep the request open to answer it off the event loop';
    assert.equal(run.logged.filter((line) => line === refused).length, 2, run.logged.join('\n'));
    assert.deepEqual(logFaults(run.lines), []);
  });

  test('a Downloads folder that cannot be written: every hand-over shown as failed, no file anywhere', async () => {
    const link = downloadsLink();
    const folder = downloadsFolder();
    const target = lstatSync(link).isSymbolicLink() ? readlinkSync(link) : null;
    assert.ok(target, 'the prefix links Downloads to a folder of its own');
    const before = readdirSync(folder);
    rmSync(link);
    writeFileSync(link, 'not a folder');
    try {
      const run = await playToTheEnd(withoutTheOpener, {}, { boxes: 4 });
      assert.equal(run.boxes, 4, 'one message for each hand-over with a name it could store');
      assert.equal(run.end.code, 0, `exit code (stderr: ${run.end.stderr})`);
      const stored = [twoHandOversAtOnce, unstorableName].flatMap((played) => run.answersOf(played).answers);
      for (const answer of [...stored, run.answersOf(nameNotUtf8).answers[1]]) {
        assert.equal(answer.status, '500 Internal Server Error');
        assert.equal(answer.body.toString('utf8'), '"not saved"');
      }
      assert.equal(readFileSync(link, 'utf8'), 'not a folder');
      assert.deepEqual(readdirSync(folder), before);
    } finally {
      rmSync(link, { force: true });
      symlinkSync(target, link);
    }
  });
});
