// The app as a screen reader sees it: under a session bus of the test's own, with the system's
// accessibility registry, the running app is listed in the registry with its window and the page's
// document in its tree. The app brings its accessibility bridge up only after its first frame, so
// this also shows that nothing of the page is lost by that.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { APP, ROOT, makeHome, run, runApp, startSessionBus, startXvfb, waitFor, waitForWindow } from './harness.mjs';

const TREE_PROBE = join(ROOT, 'tests/e2e/atspi-tree.py');

// What must be in the app's tree, each below the one before it; `name` as the page and the
// window give it (a string, or a pattern).
const WINDOW = { role: 'frame', name: 'brambleton' };
const DOCUMENT = { role: 'document web', name: '🍪 도란솔1 세이브 에디터' };
// The page's own controls, found anywhere in the document.
const PAGE_CONTROLS = [];

let xvfb;
let bus;
let home;
before(async () => {
  xvfb = await startXvfb();
  bus = await startSessionBus();
  home = makeHome();
});
after(async () => {
  await bus?.stop();
  await xvfb?.stop();
  home?.remove();
});

const matches = (node, { role, name }) =>
  node.role === role && (typeof name === 'string' ? node.name === name : name.test(node.name));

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
  test('lists the app with its window and the page\'s document', async () => {
    const app = runApp(APP, { display: xvfb.display, env: { ...home.env, DBUS_SESSION_BUS_ADDRESS: bus.address } });
    try {
      await waitForWindow(xvfb.display, 'brambleton', 30_000, app);
      // The document appears once the page is in; the whole tree is read again until it is there.
      let tree;
      await waitFor(async () => {
        tree = await treeOf(app.child.pid);
        return tree?.nodes.some((node) => matches(node, DOCUMENT)) && tree;
      }, 'the page\'s document in the app\'s accessible tree', 45_000).catch((error) => {
        error.message += `\nlast tree: ${JSON.stringify(tree)}`;
        throw error;
      });

      assert.equal(tree.app, 'brambleton');
      const windows = tree.nodes.filter((node) => node.depth === 1);
      assert.deepEqual(windows.map(({ role, name }) => ({ role, name })), [WINDOW], 'one window');
      const documents = below(tree.nodes, windows[0]).filter((node) => matches(node, DOCUMENT));
      assert.equal(documents.length, 1, 'the page\'s document, inside the window');
      const inDocument = below(tree.nodes, documents[0]);
      for (const control of PAGE_CONTROLS) {
        assert.ok(inDocument.some((node) => matches(node, control)), `${JSON.stringify(control)} in the document`);
      }
    } finally {
      await app.stop();
    }
  });
});
