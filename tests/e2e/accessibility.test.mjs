// The app as a screen reader sees it: under a session bus of the test's own, with the system's
// accessibility registry, the running app is listed in the registry with its window and the page's
// document in its tree. The app brings its accessibility bridge up only after its first frame, so
// this also shows that nothing of the page is lost by that.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { readFileSync, writeFileSync } from 'node:fs';

import { APP, ROOT } from '../support/app.mjs';
import { makeHome, runApp, startXvfb, waitForWindow } from '../support/desktop.mjs';
import { startSessionBus } from '../support/linux-desktop.mjs';
import { EXPECT, processTree, run, START_MS, waitFor } from '../support/processes.mjs';
import { patterned } from '../support/save-files.mjs';
import { startDrivenApp } from '../support/webdriver.mjs';
import { describe, test } from './linux-only.mjs';

const TREE_PROBE = join(ROOT, 'tests/e2e/atspi-tree.py');

// What must be in the app's tree, each below the one before it; `name` as the page and the
// window give it (a string, or a pattern).
const WINDOW = { role: 'frame', name: 'brambleton' };
const DOCUMENT = { role: 'document web', name: '🍪 도란솔1 세이브 에디터' };
// The page's own controls, found anywhere in the document: before a load the drop zone, a
// button named by its heading; after one every field, named by its visible label, and the save
// control.
const EMPTY_PAGE_CONTROLS = [{ role: 'push button', name: '.sav / .dat 파일 선택' }];
const FIELD = 'entry';  // a number field, as the engine reports it
const LOADED_PAGE_CONTROLS = [
  ...['소지금', '점수', '레벨', '스테이지', 'HP', 'MP', 'Exp', 'Str (힘)', 'Mag (마법)', 'Hit (명중)', 'Dep (방어)']
    .map((name) => ({ role: FIELD, name })),
  { role: 'push button', name: '1만' },
  { role: 'push button', name: '전체 MAX (999)' },
  { role: 'push button', name: '수정된 파일 저장하기' },
];

let xvfb;
let bus;
let home;

const same = (text, expected) => (typeof expected === 'string' ? text === expected : expected.test(text));
const matches = (node, { role, name }) => same(node.role, role) && same(node.name, name);

// The nodes below `parent` (the next ones with a greater depth) in the flat, depth-first list.
function below(nodes, parent) {
  const start = nodes.indexOf(parent);
  const end = nodes.findIndex((node, i) => i > start && node.depth <= parent.depth);
  return nodes.slice(start + 1, end === -1 ? undefined : end);
}

async function treeOf(pid) {
  const { code, stdout, stderr } = await run('python3', [TREE_PROBE, String(pid)],
    { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address });
  if (code !== 0) throw new Error(`the registry could not be read: ${stderr}`);
  return JSON.parse(stdout);
}

describe('the accessibility registry', { timeout: 90_000 }, () => {
  before(async () => {
    xvfb = await startXvfb();
    home = makeHome();
    bus = await startSessionBus(home);
  });
  after(async () => {
    await bus?.stop();
    await xvfb?.stop();
    home?.remove();
  });

  test('lists the app with its window and the page\'s document', async () => {
    const app = runApp(APP, { display: xvfb.display, env: { ...home.env, DBUS_SESSION_BUS_ADDRESS: bus.address } });
    try {
      await waitForWindow(xvfb.display, 'brambleton', START_MS, app);
      // The document appears once the page is in; the whole tree is read again until it is there.
      let tree;
      await waitFor(async () => {
        tree = await treeOf(app.child.pid);
        return tree?.nodes.some((node) => matches(node, DOCUMENT)) && tree;
      }, 'the page\'s document in the app\'s accessible tree', { timeout: 45_000, expect: EXPECT.start }).catch((error) => {
        error.message += `\nlast tree: ${JSON.stringify(tree)}`;
        throw error;
      });

      assert.equal(tree.app, 'brambleton');
      const windows = tree.nodes.filter((node) => node.depth === 1);
      assert.deepEqual(windows.map(({ role, name }) => ({ role, name })), [WINDOW], 'one window');
      const documents = below(tree.nodes, windows[0]).filter((node) => matches(node, DOCUMENT));
      assert.equal(documents.length, 1, 'the page\'s document, inside the window');
      assertControls(below(tree.nodes, documents[0]), EMPTY_PAGE_CONTROLS);
    } finally {
      await app.stop();
    }
  });

  test('names the loaded editor\'s fields by their labels, and its save control', async () => {
    const driven = await startDrivenApp({
      display: xvfb.display, env: { ...home.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    });
    try {
      const pid = processTree(driven.driverPid).find((p) => readFileSync(`/proc/${p}/comm`, 'utf8').trim() === 'brambleton');
      assert.ok(pid, 'the app under the driver');
      const savPath = join(home.home, 'Key.sav');
      const datPath = join(home.home, 'user.dat');
      writeFileSync(savPath, patterned(800, 5));
      writeFileSync(datPath, patterned(32, 6));
      await driven.session.sendFiles('#fileInput', [savPath, datPath]);
      await waitFor(() => driven.session.execute(
        'return document.getElementById("editorSection").classList.contains("visible")'), 'the editor', { expect: EXPECT.step });
      let tree;
      await waitFor(async () => {
        tree = await treeOf(pid);
        return tree?.nodes.some((node) => matches(node, LOADED_PAGE_CONTROLS.at(-1))) && tree;
      }, 'the loaded editor in the app\'s accessible tree', { timeout: 45_000, expect: EXPECT.start }).catch((error) => {
        error.message += `\nlast tree: ${JSON.stringify(tree)}`;
        throw error;
      });
      const document = tree.nodes.find((node) => matches(node, DOCUMENT));
      assertControls(below(tree.nodes, document), LOADED_PAGE_CONTROLS);
    } finally {
      await driven.stop();
    }
  });
});

function assertControls(inDocument, controls) {
  for (const control of controls) {
    assert.ok(inDocument.some((node) => matches(node, control)),
      `${JSON.stringify({ ...control, role: String(control.role) })} in the document:\n` +
      inDocument.map((node) => `${node.role} ${JSON.stringify(node.name)}`).join('\n'));
  }
}
