// The shell's download hand-over script (shell/page-scripts/download-handover.js) on the real page in
// Chromium: every save reaches the shell, and a save the shell did not take is never lost without
// a word. The shell's endpoint is played by a route of the test.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { NOT_SAVED, SAVED } from '../support/page-texts.mjs';
import { DAT, SAV, withFields } from '../support/save-files.mjs';
import { datFile, savFile, SRC_DIR, startSuite } from './harness.mjs';

const HANDOVER_SCRIPT = fileURLToPath(new URL('../../shell/page-scripts/download-handover.js', import.meta.url));

let suite;
let script;
before(async () => {
  suite = await startSuite();
  script = await readFile(HANDOVER_SCRIPT, 'utf8');
});
after(async () => { await suite?.close(); });

// The fields both files hold agree, so a save with no edit gives back each file as it was.
const key = savFile('Key.sav', { money: 10, score: 20, level: 3 });
const user = datFile('user.dat', { money: 10, score: 20, level: 3, stage: 4 });
const EXPECTED = {
  'Key.sav': withFields(key.buffer, SAV, { money: 10, score: 20, level: 3 }),
  'user.dat': withFields(user.buffer, DAT, { money: 10, score: 20, level: 3, stage: 4 }),
};

// Opens the editor with the script in it, as the shell gives it to its pages; `webview2` adds
// the object WebView2 gives every page. The endpoint answers with `answer(route)`. The page is
// served as localhost here: the script's endpoint is the host "ipc." + the page's, and
// "ipc.127.0.0.1" is no host name.
async function openWithHandover({ webview2 = false, answer, cutShort = false }) {
  const ed = await suite.open({ fresh: true });
  const pageOrigin = suite.origin.replace('127.0.0.1', 'localhost');
  const handedOver = [];
  // Requests to the endpoint whose answer has reached the page (or that failed).
  const settled = [];
  const isHandOver = (request) => request.method() === 'POST' && request.url().includes('/__download');
  ed.page.on('requestfinished', (request) => { if (isHandOver(request)) settled.push(request); });
  ed.page.on('requestfailed', (request) => { if (isHandOver(request)) settled.push(request); });
  await ed.tab.context.route(`${pageOrigin}/**`, (route) => route.continue());
  await ed.tab.context.route(`${pageOrigin.replace('localhost', 'ipc.localhost')}/__download**`, async (route) => {
    const request = route.request();
    if (request.method() === 'OPTIONS') {
      return route.fulfill({
        status: 204,
        headers: {
          'Access-Control-Allow-Origin': pageOrigin,
          'Access-Control-Allow-Methods': 'POST',
          'Access-Control-Allow-Headers': 'Content-Type',
        },
      });
    }
    const query = new URL(request.url()).searchParams;
    handedOver.push({ name: query.get('name'), length: query.getAll('length'), bytes: request.postDataBuffer() });
    return answer(route);
  });
  if (webview2) await ed.page.addInitScript(() => { window.chrome = { webview: { postMessage() {} } }; });
  await ed.page.addInitScript(script);
  await ed.page.goto(`${pageOrigin}/index.html`);
  await ed.page.evaluate(() => {
    window.finishedLoads = 0;
    const load = handleFiles;
    handleFiles = async (files) => { try { return await load(files); } finally { window.finishedLoads += 1; } };
  });
  // A body that loses its last byte on the way to the shell, as the script's own request sends it.
  if (cutShort) {
    await ed.page.evaluate(() => {
      const send = window.fetch;
      window.fetch = (url, init) => (String(url).includes('/__download') && init?.body instanceof ArrayBuffer
        ? send(url, { ...init, body: init.body.slice(0, -1) })
        : send(url, init));
    });
  }
  await ed.choose([key, user]);
  return { ed, handedOver, settled };
}

const answerWith = (status) => (route) => route.fulfill({
  status,
  headers: { 'Access-Control-Allow-Origin': new URL(route.request().headers().origin ?? 'null').origin, 'Content-Type': 'text/plain' },
  body: status === 200 ? 'saved' : 'not saved',
});
const fail = (route) => route.abort('failed');
// As the shell decides: stored when the body has exactly the one length declared, refused otherwise.
const answerByLength = (route) => {
  const declared = new URL(route.request().url()).searchParams.getAll('length');
  const received = route.request().postDataBuffer()?.length ?? 0;
  const whole = declared.length === 1 && declared[0] === String(received) && received > 0;
  return answerWith(whole ? 200 : 400)(route);
};

async function untilHandedOver(handedOver, count) {
  const deadline = Date.now() + 30000;
  while (handedOver.length < count) {
    assert.ok(Date.now() < deadline, `only ${handedOver.length} of ${count} hand-overs arrived`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

describe('download hand-over', () => {
  test('both copies reach the shell with their names and exact bytes, and the engine downloads nothing', async () => {
    const { ed, handedOver } = await openWithHandover({ answer: answerWith(200) });
    try {
      await ed.page.click('#saveBtn');
      await untilHandedOver(handedOver, 2);
      assert.deepEqual(handedOver.map((h) => h.name), ['Key.sav', 'user.dat']);
      for (const h of handedOver) {
        assert.ok(h.bytes.equals(EXPECTED[h.name]), `${h.name}: bytes`);
        assert.deepEqual(h.length, [String(EXPECTED[h.name].length)], `${h.name}: the declared length, once`);
      }
      assert.equal((await ed.toast()).text, SAVED);
      assert.equal(ed.downloads.length, 0);
      assert.deepEqual(ed.pageErrors, []);
    } finally {
      await ed.close();
    }
  });

  // A failure the shell did not report: the page's error toast, or on WebView2 the engine's own
  // download of the same bytes. A 500 is the shell's "not saved", shown by the shell as well: the
  // page's success toast must not stand beside it.
  const cases = [
    { name: 'an endpoint that holds each body to its declared length stores both', answer: answerByLength, toast: SAVED },
    { name: 'a 500 from the shell: the page says the file was not saved', answer: answerWith(500), toast: NOT_SAVED },
    { name: 'a refusal (403): the page says the file was not saved', answer: answerWith(403), toast: NOT_SAVED },
    { name: 'a body cut short on the way is refused: the page says the file was not saved',
      answer: answerByLength, cutShort: true, toast: NOT_SAVED },
    { name: 'a body cut short on WebView2: the engine downloads both whole copies itself',
      answer: answerByLength, cutShort: true, webview2: true, downloads: true },
    { name: 'no answer at all (a network error): the page says so', answer: fail, toast: NOT_SAVED },
    { name: 'a refusal on WebView2: the engine downloads both copies itself', answer: answerWith(403), webview2: true, downloads: true },
    { name: 'a network error on WebView2: the engine downloads both copies itself', answer: fail, webview2: true, downloads: true },
    { name: 'a 500 on WebView2: the page says the file was not saved, and the engine downloads nothing',
      answer: answerWith(500), webview2: true, toast: NOT_SAVED },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { ed, handedOver, settled } = await openWithHandover(c);
      try {
        await ed.page.click('#saveBtn');
        await untilHandedOver(handedOver, 2);
        await untilHandedOver(settled, 2);
        if (c.downloads) {
          const files = await ed.nextDownloads(2);
          assert.deepEqual(files.map((f) => f.name).sort(), ['Key.sav', 'user.dat']);
          for (const f of files) assert.ok(f.bytes.equals(EXPECTED[f.name]), `${f.name}: bytes`);
          assert.equal((await ed.toast()).text, SAVED);
        } else if (c.toast === NOT_SAVED) {
          await ed.page.waitForFunction((text) => document.getElementById('toast').textContent === text, NOT_SAVED);
          assert.match((await ed.toast()).className, /\berror\b/);
        } else {
          // The script has seen both answers by now: its fetches settled before their bodies ended.
          await ed.page.evaluate(() => new Promise((resolve) => setTimeout(resolve)));
          assert.equal((await ed.toast()).text, c.toast);
        }
        assert.equal(ed.downloads.length, c.downloads ? 2 : 0);
        assert.deepEqual(ed.pageErrors, []);
      } finally {
        await ed.close();
      }
    });
  }
});

test('the page\'s fonts draw every syllable of the hand-over\'s message', async () => {
  const syllables = [...new Set([...NOT_SAVED].filter((c) => c >= '\uAC00' && c <= '\uD7A3'))];
  const fonts = ['jua-400.woff2', 'nanum-gothic-400.woff2', 'nanum-gothic-700.woff2', 'nanum-gothic-800.woff2']
    .map((f) => path.join(SRC_DIR, 'fonts', f));
  const script = [
    'import json, sys',
    'from fontTools.ttLib import TTFont',
    'print(json.dumps({f: sorted(TTFont(f).getBestCmap()) for f in sys.argv[1:]}))',
  ].join('\n');
  const { stdout } = await promisify(execFile)('/usr/bin/python3', ['-c', script, ...fonts]);
  for (const [file, cmap] of Object.entries(JSON.parse(stdout))) {
    const have = new Set(cmap);
    assert.deepEqual(syllables.filter((c) => !have.has(c.codePointAt(0))), [], path.basename(file));
  }
});

// The notice of where a save's copies went, as the shell's answers name them: every copy a
// numbered one here, as on a second save.
const numberedCopy = (name) => name.replace(/(\.[^.]+)$/, ' (1)$1');
const answerStoredAs = (status = () => 200) => (route) => {
  const name = new URL(route.request().url()).searchParams.get('name');
  const code = status(name);
  return route.fulfill({
    status: code,
    headers: { 'Access-Control-Allow-Origin': new URL(route.request().headers().origin ?? 'null').origin,
      'Content-Type': 'application/json' },
    body: code === 200 ? JSON.stringify({ name: numberedCopy(name), id: `id-of-${name}` }) : '"not saved"',
  });
};
const AXE_SOURCE = await readFile(fileURLToPath(import.meta.resolve('axe-core/axe.min.js')), 'utf8');
const noticeOf = (ed) => ed.page.evaluate(() => {
  const notice = document.querySelector('.shell-saved-copies');
  return notice && { role: notice.getAttribute('role'), live: notice.getAttribute('aria-live'),
    lines: [...notice.querySelectorAll('p')].map((p) => p.textContent),
    focused: document.activeElement.textContent };
});

describe('the notice of the saved copies', () => {
  test('names the stored copies, leaves the page\'s controls uncovered at 800 × 600, and axe finds nothing', async () => {
    const { ed } = await openWithHandover({ answer: answerStoredAs() });
    try {
      await ed.page.setViewportSize({ width: 800, height: 600 });
      await ed.page.focus('#saveBtn');
      await ed.page.keyboard.press('Enter');
      await ed.page.waitForSelector('.shell-saved-copies');
      assert.deepEqual(await noticeOf(ed), {
        role: 'status', live: 'polite', focused: '다운로드 폴더 열기',
        lines: ['다운로드 폴더에 저장했어요: Key (1).sav, user (1).dat',
          'Key (1).sav: 게임 폴더에 넣을 때는 이름을 Key.sav로 바꿔 주세요',
          'user (1).dat: 게임 폴더에 넣을 때는 이름을 user.dat로 바꿔 주세요'],
      });
      // A screen reader speaks what takes the focus, not the status region: the focused button,
      // named by its words, is described by the notice's lines.
      const cdp = await ed.page.context().newCDPSession(ed.page);
      await cdp.send('Accessibility.enable');
      const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' });
      const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { objectId: result.objectId, fetchRelatives: false });
      const spoken = nodes.find((n) => !n.ignored);
      assert.deepEqual([spoken.role.value, spoken.name.value, spoken.description?.value], ['button', '다운로드 폴더 열기',
        '다운로드 폴더에 저장했어요: Key (1).sav, user (1).dat ' +
        'Key (1).sav: 게임 폴더에 넣을 때는 이름을 Key.sav로 바꿔 주세요 ' +
        'user (1).dat: 게임 폴더에 넣을 때는 이름을 user.dat로 바꿔 주세요']);
      // The notice lies over no control of the page, wherever it is scrolled to (the page's own
      // toast may, for its 2.8 s).
      const covered = await ed.page.evaluate(() => [...document.querySelectorAll('main input, main button, #saveBtn')]
        .filter((control) => {
          control.scrollIntoView({ block: 'nearest' });
          const box = control.getBoundingClientRect();
          const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return !hit || Boolean(hit.closest('.shell-saved-copies'));
        }).map((control) => control.id || control.textContent));
      assert.deepEqual(covered, []);
      // axe takes a label scrolled out of a scrolling box for hidden text, and while the notice is up
      // the page scrolls in the body: it is checked in a window tall enough to show it all.
      await ed.page.setViewportSize({ width: 800, height: 2400 });
      await ed.page.evaluate(AXE_SOURCE);
      const violations = await ed.page.evaluate(async () => (await window.axe.run(document, { runOnly: { type: 'tag',
        values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] } })).violations
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
      assert.deepEqual(violations, []);
      await ed.page.keyboard.press('Tab');
      assert.equal(await ed.page.evaluate(() => document.activeElement.textContent), '닫기');
      await ed.page.keyboard.press('Enter');
      assert.deepEqual(await ed.page.evaluate(() => [document.querySelector('.shell-saved-copies'), document.activeElement.id]),
        [null, 'saveBtn']);
    } finally {
      await ed.close();
    }
  });

  test('a copy the shell did not store is left out, and the error toast stays the last word', async () => {
    const { ed } = await openWithHandover({ answer: answerStoredAs((name) => (name === 'user.dat' ? 500 : 200)) });
    try {
      await ed.page.click('#saveBtn');
      await ed.page.waitForSelector('.shell-saved-copies');
      assert.deepEqual((await noticeOf(ed)).lines, ['다운로드 폴더에 저장했어요: Key (1).sav',
        'Key (1).sav: 게임 폴더에 넣을 때는 이름을 Key.sav로 바꿔 주세요']);
      assert.equal((await ed.toast()).text, NOT_SAVED);
    } finally {
      await ed.close();
    }
  });
});
