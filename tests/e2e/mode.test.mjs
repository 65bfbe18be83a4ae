// The harness's two modes, checked without a build: which one a platform gets, what each asks its
// WebDriver for, how the Windows app is started (elevated or not: Node.js itself, under the app's
// file name, stands in for the app, and a recording `reg` for the registry), and which tests
// Windows mode leaves out (each of them a real test, and each listed in docs/windows.md).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, readdirSync, readFileSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { after } from 'node:test';

import { ROOT } from '../support/app.mjs';
import { chooseMode, driverCapabilities, elevatedFromGroups, MODE, runtimeSettingsFor, windowsAppEnvironment } from '../support/mode.mjs';
import { EXPECT, makeTempDir, stop, waitFor } from '../support/processes.mjs';
import { askElevation } from '../support/runtime-policies.mjs';
import { spawnApp } from '../support/windows-desktop.mjs';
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

// What an elevated start must write and remove, from Microsoft's documents (runtime 150 and later
// read only the HKLM policies when elevated; values named by the program's file name).
const ARGUMENTS_POLICY = String.raw`HKLM\Software\Policies\Microsoft\Edge\WebView2\AdditionalBrowserArguments`;
const FOLDER_POLICY = String.raw`HKLM\Software\Policies\Microsoft\Edge\WebView2\UserDataFolder`;
const RUNTIME_SETTINGS = {
  WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: '--remote-debugging-port=9333',
  WEBVIEW2_USER_DATA_FOLDER: 'C:\\t\\profile',
};
const WRITES = [
  ['query', ARGUMENTS_POLICY, '/v', 'brambleton.exe', '/reg:64'],
  ['query', FOLDER_POLICY, '/v', 'brambleton.exe', '/reg:64'],
  ['add', ARGUMENTS_POLICY, '/v', 'brambleton.exe', '/t', 'REG_SZ', '/d', '--remote-debugging-port=9333', '/f', '/reg:64'],
  ['add', FOLDER_POLICY, '/v', 'brambleton.exe', '/t', 'REG_SZ', '/d', 'C:\\t\\profile', '/f', '/reg:64'],
];
const REMOVALS = [
  ['delete', FOLDER_POLICY, '/v', 'brambleton.exe', '/f', '/reg:64'],
  ['delete', ARGUMENTS_POLICY, '/v', 'brambleton.exe', '/f', '/reg:64'],
];

// A registry that has none of the values, and keeps what it is asked.
function recordingReg(existing = {}) {
  const calls = [];
  const reg = (args) => {
    calls.push(args);
    if (args[0] !== 'query') return { status: 0, stdout: '', stderr: '' };
    const stdout = existing[args[1]];
    return stdout === undefined ? { status: 1, stdout: '', stderr: 'ERROR: The system was unable to find the specified registry key or value.' }
      : { status: 0, stdout, stderr: '' };
  };
  return { reg, calls };
}

// Node.js under the name brambleton.exe: it prints the two variables as it got them, then runs on.
const stand = makeTempDir('brambleton-mode-');
const STAND_IN = join(stand, 'brambleton.exe');
// A link where the system allows one (Windows asks a privilege for it), a copy elsewhere.
try { symlinkSync(process.execPath, STAND_IN); } catch { copyFileSync(process.execPath, STAND_IN); }
const PRINT_SETTINGS = `console.log(JSON.stringify(['WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS', 'WEBVIEW2_USER_DATA_FOLDER']
  .map((name) => process.env[name] ?? null))); setInterval(() => {}, 1000);`;

async function settingsSeenBy(app) {
  let stdout = '';
  app.stdout.on('data', (d) => { stdout += d; });
  await waitFor(() => stdout.includes('\n'), 'the stand-in\'s line', { expect: EXPECT.start });
  return JSON.parse(stdout);
}

describe('the runtime\'s settings, elevated or not', () => {
  // As if the runner had variables of its own: an elevated app must not inherit them either.
  const inherited = process.env.WEBVIEW2_USER_DATA_FOLDER;
  process.env.WEBVIEW2_USER_DATA_FOLDER = 'C:\\inherited';
  after(() => {
    if (inherited === undefined) delete process.env.WEBVIEW2_USER_DATA_FOLDER;
    else process.env.WEBVIEW2_USER_DATA_FOLDER = inherited;
  });

  test('elevated: HKLM policy values named brambleton.exe, written before the start and removed after a failed test', async () => {
    const { reg, calls } = recordingReg();
    const app = spawnApp(STAND_IN, ['-e', PRINT_SETTINGS], { ...RUNTIME_SETTINGS, OTHER: 'kept' }, { elevated: true, reg });
    await assert.rejects(async () => {
      try {
        assert.deepEqual(calls, WRITES, 'all written before the app started');
        assert.deepEqual(await settingsSeenBy(app), [null, null], 'neither in the app\'s environment');
        throw new Error('the test body fails');
      } finally {
        await stop(app);
      }
    }, /the test body fails/);
    assert.deepEqual(calls, [...WRITES, ...REMOVALS]);
  });

  test('not elevated: the environment alone, and no registry', async () => {
    const { reg, calls } = recordingReg();
    const app = spawnApp(STAND_IN, ['-e', PRINT_SETTINGS], RUNTIME_SETTINGS, { elevated: false, reg });
    try {
      assert.deepEqual(await settingsSeenBy(app), ['--remote-debugging-port=9333', 'C:\\t\\profile']);
    } finally {
      await stop(app);
    }
    assert.deepEqual(calls, []);
  });

  test('elevated: a value there already is refused, with how to remove it, and nothing is written', () => {
    const { reg, calls } = recordingReg({
      [FOLDER_POLICY]: `\r\n${FOLDER_POLICY.replace('HKLM', 'HKEY_LOCAL_MACHINE')}\r\n    brambleton.exe    REG_SZ    D:\\kept\r\n\r\n`,
    });
    const started = () => {
      const app = spawnApp(STAND_IN, ['-e', PRINT_SETTINGS], RUNTIME_SETTINGS, { elevated: true, reg });
      stop(app);   // started against the refusal: it must not outlive the test
    };
    assert.throws(started, (error) => {
      assert.match(error.message, /UserDataFolder, value brambleton\.exe is set already \(brambleton\.exe {4}REG_SZ {4}D:\\kept\)/);
      assert.ok(error.message.includes(`reg delete "${FOLDER_POLICY}" /v brambleton.exe /f`), error.message);
      return true;
    });
    assert.deepEqual(calls, WRITES.slice(0, 2), 'asked, not written');
  });

  test('elevated: the values are removed when the test process ends before the app does', async () => {
    const script = `
      import { writeSync } from 'node:fs';
      import { spawnApp } from ${JSON.stringify(join(ROOT, 'tests', 'support', 'windows-desktop.mjs'))};
      const reg = (args) => { writeSync(1, JSON.stringify(args) + '\\n'); return { status: args[0] === 'query' ? 1 : 0 }; };
      const app = spawnApp(${JSON.stringify(STAND_IN)}, ['-e', 'setInterval(() => {}, 1000)'], ${JSON.stringify(RUNTIME_SETTINGS)},
        { elevated: true, reg });
      app.on('spawn', () => process.exit(3));`;
    const child = spawn(process.execPath, ['--input-type=module', '-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
    let stdout = '';
    child.stdout.on('data', (d) => { stdout += d; });
    const code = await new Promise((done) => child.on('close', done));
    assert.equal(code, 3);
    assert.deepEqual(stdout.trim().split('\n').map((line) => JSON.parse(line)), [...WRITES, ...REMOVALS]);
  });

  test('which is which: nothing moves unless elevated; an empty or absent setting writes nothing', () => {
    const environment = { OTHER: 'kept', WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: '--remote-debugging-port=9333' };
    assert.deepEqual(runtimeSettingsFor({ elevated: false, binary: 'C:\\b\\brambleton.exe', environment }), { environment, policies: [] });
    assert.deepEqual(runtimeSettingsFor({ elevated: true, binary: 'C:\\b\\brambleton.exe', environment: { ...environment, WEBVIEW2_USER_DATA_FOLDER: '' } }), {
      environment: { OTHER: 'kept', WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: undefined, WEBVIEW2_USER_DATA_FOLDER: undefined },
      policies: [{ key: ARGUMENTS_POLICY, name: 'brambleton.exe', data: '--remote-debugging-port=9333' }],
    });
  });

  test('elevation is read from the token\'s mandatory level, and a failed query stops the run', () => {
    const groups = (level, sid) => `"Everyone","Well-known group","S-1-1-0","Mandatory group, Enabled by default, Enabled group"\r\n` +
      `"Mandatory Label\\${level} Mandatory Level","Label","${sid}",""\r\n`;
    for (const [level, sid, elevated] of [['Medium', 'S-1-16-8192', false], ['High', 'S-1-16-12288', true], ['System', 'S-1-16-16384', true]]) {
      assert.equal(elevatedFromGroups(groups(level, sid)), elevated, level);
    }
    const asked = [];
    const run = (command, args) => { asked.push([command, ...args]); return { status: 0, stdout: groups('High', 'S-1-16-12288') }; };
    assert.equal(askElevation(run), true);
    assert.deepEqual(asked, [['whoami', '/groups', '/fo', 'csv', '/nh']]);
    assert.throws(() => askElevation(() => ({ status: 1, stdout: '', stderr: 'denied' })), /cannot tell whether the tests run elevated: whoami \/groups \/fo csv \/nh ended with 1: denied/);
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
