// The notice of where a save's copies went, in the real window: its texts after a second save,
// its keyboard, and its button showing exactly the stored copies in the desktop's file manager (a
// recording one on the test's own session bus), or, where none answers, the Downloads folder
// opened with the desktop's handler for folders (a recording one).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';

import { makeHome, startXvfb } from '../support/desktop.mjs';
import { startSessionBus } from '../support/linux-desktop.mjs';
import { EXPECT, makeTempDir, run, stop, track, waitFor } from '../support/processes.mjs';
import { patterned } from '../support/save-files.mjs';
import { startDrivenApp } from '../support/webdriver.mjs';
import { describe, test } from './linux-only.mjs';

const RECORDER_C = fileURLToPath(new URL('file-manager-recorder.c', import.meta.url));
const KEYS = { Enter: '\uE007', Escape: '\uE00C' };

// The file manager's stand-in, built and started on `address`; `calls()` is what it was asked.
async function startFileManager(address) {
  const flags = await run('pkg-config', ['--cflags', '--libs', 'gio-2.0']);
  const binary = join(makeTempDir('brambleton-file-manager-'), 'file-manager-recorder');
  const built = await run('cc', ['-o', binary, RECORDER_C, ...flags.stdout.trim().split(/\s+/)]);
  if (built.code !== 0) throw new Error(`building the file manager's stand-in failed:\n${built.stderr}`);
  const child = track(spawn(binary, [address], { stdio: ['ignore', 'pipe', 'pipe'], detached: true }));
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  await waitFor(() => output.startsWith('ready\n'), 'the file manager\'s stand-in to own its name', { expect: EXPECT.start });
  const calls = () => output.split('\n').slice(1).filter(Boolean).map((line) => line.split('\t'));
  return { calls, stop: () => stop(child) };
}

// A program that writes down its arguments, one file per start, as the desktop's handler for folders.
function installFolderHandler(home) {
  const records = makeTempDir('brambleton-folders-opened-');
  const program = join(makeTempDir('brambleton-folder-handler-'), 'folder-handler');
  writeFileSync(program, '#!/usr/bin/python3\nimport json, os, sys\n' +
    `path = os.path.join(${JSON.stringify(records)}, str(os.getpid()))\n` +
    "with open(path + '.part', 'w') as f: json.dump(sys.argv[1:], f)\nos.rename(path + '.part', path + '.json')\n",
  { mode: 0o755 });
  const applications = join(home.home, 'data', 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'e2e-folders.desktop'), ['[Desktop Entry]', 'Type=Application', 'Name=folders',
    `Exec=${program} %u`, 'MimeType=inode/directory;', 'NoDisplay=true', ''].join('\n'));
  writeFileSync(join(home.home, 'config', 'mimeapps.list'), '[Default Applications]\ninode/directory=e2e-folders.desktop\n');
  return () => readdirSync(records).filter((name) => name.endsWith('.json'))
    .map((name) => JSON.parse(readFileSync(join(records, name), 'utf8')));
}

// A URI as the desktop gives it, or the path itself, as it gives local files to some handlers.
const pathOf = (uri) => (uri.startsWith('/') ? uri : decodeURIComponent(new URL(uri).pathname)).replace(/(.)\/$/, '$1');

let xvfb;
let bus;
let fileManager;
let home;
let app;
let s;
let foldersOpened;
before(async () => {
  xvfb = await startXvfb();
  home = makeHome();
  bus = await startSessionBus(home);
  fileManager = await startFileManager(bus.address);
  foldersOpened = installFolderHandler(home);
  app = await startDrivenApp({ display: xvfb.display, env: { ...home.env, DBUS_SESSION_BUS_ADDRESS: bus.address } });
  s = app.session;
});
after(async () => {
  await app?.stop();
  await fileManager?.stop();
  await bus?.stop();
  await xvfb?.stop();
  home?.remove();
});

function press(key) {
  const value = KEYS[key];
  return s.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard',
    actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }] });
}

const focused = () => s.execute('const el = document.activeElement; return el.id || el.textContent;');

// The notice as the player meets it: its lines, its controls' names, once a save's answers are in.
const noticeShown = () => waitFor(() => s.execute(`const notice = document.querySelector('[role=status][aria-live=polite]:not(.file-tab):not(#toast)');
  return notice && { lines: [...notice.querySelectorAll('p')].map((p) => p.textContent),
    controls: [...notice.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') || b.textContent) };`),
'the notice of the saved copies', { timeout: 20_000, expect: EXPECT.step });

async function load(files) {
  const paths = files.map(([name, bytes]) => { const path = join(home.home, name); writeFileSync(path, bytes); return path; });
  await s.sendFiles('#fileInput', paths);
  await waitFor(() => s.execute('return document.getElementById("editorSection").classList.contains("visible")'), 'the editor', { expect: EXPECT.step });
}

async function save() {
  await s.execute('document.querySelector(".shell-saved-copies")?.remove(); document.getElementById("saveBtn").focus()');
  await press('Enter');
  return noticeShown();
}

describe('where a save\'s copies went', { timeout: 120_000 }, () => {
  test('the second save names its numbered copies and how to rename them; the button shows exactly those', async () => {
    await load([['Key.sav', patterned(800, 3)], ['user.dat', patterned(32, 9)]]);
    assert.deepEqual((await save()).lines, ['다운로드 폴더에 저장했어요: Key.sav, user.dat']);
    await press('Escape');
    assert.equal(await focused(), 'saveBtn');

    assert.deepEqual(await save(), {
      lines: [
        '다운로드 폴더에 저장했어요: Key (1).sav, user (1).dat',
        'Key (1).sav: 게임 폴더에 넣을 때는 이름을 Key.sav로 바꿔 주세요',
        'user (1).dat: 게임 폴더에 넣을 때는 이름을 user.dat로 바꿔 주세요',
      ],
      controls: ['다운로드 폴더 열기', '닫기'],
    });
    assert.equal(await focused(), '다운로드 폴더 열기');
    // Nothing the player still needs lies under it: the notice covers no part of the save control
    // (the page's own toast, which slides in at the bottom for a moment, may).
    assert.deepEqual(await s.execute(`const control = document.getElementById('saveBtn');
      const notice = document.querySelector('.shell-saved-copies');
      const box = control.getBoundingClientRect();
      const points = [[0.5, 0.5], [0.02, 0.05], [0.98, 0.05], [0.02, 0.95], [0.98, 0.95]];
      return points.filter(([x, y]) => notice.contains(document.elementFromPoint(box.left + box.width * x, box.top + box.height * y)));`), []);

    await press('Enter');
    await waitFor(() => fileManager.calls().length >= 1, 'the file manager to be asked', { expect: EXPECT.step });
    const [method, ...uris] = fileManager.calls().at(-1);
    assert.equal(method, 'ShowItems');
    assert.deepEqual(uris.map(pathOf), [join(home.downloads, 'Key (1).sav'), join(home.downloads, 'user (1).dat')]);
    await press('Escape');
    assert.equal(await focused(), 'saveBtn');

    // The page's toast, risen over the save control at the foot of a small window, lets a click
    // through to it: a player who saves again at once reaches the control, not the toast.
    const spot = await s.executeAsync(`const done = arguments[0];
      const control = document.getElementById('saveBtn');
      const toast = document.getElementById('toast');
      control.scrollIntoView({ block: 'end' });
      // Held up until the click is in: its going would otherwise be a matter of time.
      window.realHideToast = window.hideToast;
      window.hideToast = () => {};
      showToast('✅ 파일 저장 완료! 게임 폴더에 덮어쓰세요');
      Promise.all(toast.getAnimations().map((a) => a.finished)).then(() => {
        const c = control.getBoundingClientRect();
        const t = toast.getBoundingClientRect();
        const inToast = (x, y) => x > t.left && x < t.right && y > t.top && y < t.bottom;
        let [x, y] = [c.left + c.width / 2, c.top + c.height / 2];
        if (!inToast(x, y)) y = (Math.max(c.top, t.top) + Math.min(c.bottom, t.bottom)) / 2;
        window.saveClicks = 0;
        window.realSaveFiles = window.saveFiles;
        window.saveFiles = () => { window.saveClicks += 1; };
        done({ x: Math.round(x), y: Math.round(y), covered: inToast(x, y) && y > c.top && y < c.bottom,
          showing: toast.classList.contains('show') });
      });`);
    assert.deepEqual([spot.covered, spot.showing], [true, true], `the toast over the control: ${JSON.stringify(spot)}`);
    await s.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', origin: 'viewport', x: spot.x, y: spot.y }, { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 }] }] });
    const clicks = await s.execute(`const clicks = window.saveClicks;
      const showing = document.getElementById('toast').classList.contains('show');
      window.saveFiles = window.realSaveFiles;
      window.hideToast = window.realHideToast;
      hideToast(document.getElementById('toast'));
      return [clicks, showing];`);
    assert.deepEqual(clicks, [1, true], 'the click reached the save control while the toast showed');
    await s.command('DELETE', '/actions');
  });

  test('a copy whose name has Korean letters and a space is shown by that name', async () => {
    await load([['내 세이브 파일.sav', patterned(800, 5)]]);
    const { lines } = await save();
    assert.deepEqual(lines, ['다운로드 폴더에 저장했어요: 내 세이브 파일.sav, user (2).dat',
      'user (2).dat: 게임 폴더에 넣을 때는 이름을 user.dat로 바꿔 주세요']);
    const before = fileManager.calls().length;
    await press('Enter');
    await waitFor(() => fileManager.calls().length > before, 'the file manager to be asked', { expect: EXPECT.step });
    assert.deepEqual(fileManager.calls().at(-1).slice(1).map(pathOf),
      [join(home.downloads, '내 세이브 파일.sav'), join(home.downloads, 'user (2).dat')]);
  });

  test('an id the shell did not give out is refused and opens nothing', async () => {
    const asked = await s.executeAsync(`const done = arguments[0];
      const reveal = (query) => fetch('brambleton://ipc.localhost/__reveal?' + query, { method: 'POST', mode: 'cors' })
        .then((r) => r.status, () => 'failed');
      Promise.all([reveal('id=0123456789abcdef0123456789abcdef'),
        reveal('id=' + encodeURIComponent(${JSON.stringify(join(home.downloads, 'Key.sav'))}))]).then(done);`);
    assert.deepEqual(asked, [403, 403]);
    // What is asked after them arrives alone: nothing of theirs came before it.
    const before = fileManager.calls().length;
    await press('Enter');
    await waitFor(() => fileManager.calls().length > before, 'the file manager to be asked', { expect: EXPECT.step });
    assert.deepEqual(fileManager.calls().slice(before).map(([, ...uris]) => uris.map(pathOf)).flat()
      .filter((path) => !path.startsWith(home.downloads)), [], 'only the stored copies');
    assert.deepEqual(foldersOpened(), []);
  });

  test('with no file manager on the bus, the Downloads folder goes to the desktop\'s handler for folders', async () => {
    await fileManager.stop();
    await press('Enter');
    const opened = await waitFor(() => { const o = foldersOpened(); return o.length > 0 && o; }, 'the folder handler', { expect: EXPECT.step });
    // The Downloads folder and nothing else; on a loaded machine the desktop's launcher was once
    // seen to start the handler twice for the one folder, which opens it no wider.
    for (const handed of opened) assert.deepEqual(handed.map(pathOf), [home.downloads]);
  });
});
