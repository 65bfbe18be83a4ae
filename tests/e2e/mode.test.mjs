// The harness's two modes, checked without starting anything: which one a platform gets, what each
// asks its WebDriver for, how the Windows app is started, and which tests Windows mode leaves out
// (each of them a real test, and each listed in docs/windows.md).
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { ROOT } from '../support/app.mjs';
import { chooseMode, driverCapabilities, MODE, windowsAppEnvironment } from '../support/mode.mjs';
import { describe, LINUX_ONLY, skipReason, test } from './linux-only.mjs';

describe('the mode', () => {
  test('Linux and Windows each have theirs, and no other platform has one', () => {
    assert.equal(chooseMode('linux'), 'linux');
    assert.equal(chooseMode('win32'), 'windows');
    assert.throws(() => chooseMode('darwin'), /Linux or Windows, not on darwin/);
    assert.equal(MODE, chooseMode(process.platform));
  });

  test('WebKitWebDriver starts the app; Microsoft Edge WebDriver attaches to it by its debugger address', () => {
    assert.deepEqual(driverCapabilities('linux', { binary: '/b/brambleton' }), {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: '/b/brambleton', args: [] } },
    });
    assert.deepEqual(driverCapabilities('windows', { binary: 'C:\\b\\brambleton.exe', debuggerAddress: 'localhost:9333' }), {
      alwaysMatch: { browserName: 'webview2', 'ms:edgeOptions': { debuggerAddress: 'localhost:9333' } },
    });
  });

  test('the Windows app gets the debugging port and a profile of its own through the runtime\'s variables', () => {
    assert.deepEqual(windowsAppEnvironment({ debuggingPort: 9333, userDataFolder: 'C:\\t\\profile' }), {
      WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: '--remote-debugging-port=9333',
      WEBVIEW2_USER_DATA_FOLDER: 'C:\\t\\profile',
    });
  });
});

describe('tests that still need Linux', () => {
  const sources = readdirSync(join(ROOT, 'tests', 'e2e')).filter((name) => name.endsWith('.test.mjs'))
    .map((name) => readFileSync(join(ROOT, 'tests', 'e2e', name), 'utf8'));
  const docs = readFileSync(join(ROOT, 'docs', 'windows.md'), 'utf8');

  test('are skipped in Windows mode only, with the reason', () => {
    for (const name of Object.keys(LINUX_ONLY)) {
      assert.equal(skipReason('linux', name), false, name);
      assert.equal(skipReason('windows', name), `needs Linux: ${LINUX_ONLY[name]}`);
    }
    assert.equal(skipReason('windows', 'served from the app\'s origin'), false);
    assert.equal(skipReason('windows', 'toString'), false, 'only names of the list');
  });

  test('each names a test or a group of the suite', () => {
    for (const name of Object.keys(LINUX_ONLY)) {
      // A row of a bridge table is named after its command: "<command>" with <arguments>.
      const row = /^"([^"]+)" with /.exec(name);
      const found = row ? sources.some((source) => source.includes(`'${row[1]}'`))
        : sources.some((source) => source.includes(`'${name}'`) || source.includes(`"${name}"`));
      assert.ok(found, `no test named ${name}`);
    }
  });

  test('are listed in docs/windows.md', () => {
    for (const name of Object.keys(LINUX_ONLY)) assert.ok(docs.includes(`\`${name}\``), `${name} in docs/windows.md`);
  });
});
