// The stand-in runtime as Microsoft's loader meets it: WebView2Loader.dll of the pinned SDK, beside
// the tests' loader_probe.exe, finds the stand-in where an administrator or an installer puts a
// runtime, reads its version, creates an environment from it, and the stand-in says of itself what
// the loader said of it. Under Wine every program runs elevated, so the loader reads policies of
// HKLM only and none of the WEBVIEW2_* variables; the runtime types are Microsoft's (0 installed,
// 1 fixed version), as are the channels' names after the version.
import assert from 'node:assert/strict';
import { dirname, join, relative } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { makeTempDir } from '../support/processes.mjs';
import {
  forgetRuntimes, installRuntime, LOADER_PROBE, logFaults, logLines, normalised, runUnderWine, setPolicy, standinAt,
  standinLog, startWine, stopWine, windowsPath,
} from './under-wine.mjs';

before(startWine);
after(async () => { await forgetRuntimes(); await stopWine(); });

// Runs the probe to its end; its answers, and the stand-in's log of the run.
async function probe(args, env = {}) {
  const log = standinLog();
  const end = normalised(await runUnderWine(LOADER_PROBE, { args, env: { STANDIN_RUNTIME_LOG: windowsPath(log), ...env } }).exit);
  assert.equal(end.code, 0, `loader_probe ${args.join(' ')}: ${JSON.stringify(end)}`);
  return { said: end.stdout.split('\n').filter(Boolean), logged: logLines(log) };
}

const includes = (lines, line) => assert.ok(lines.includes(line), `${line}\nnot in:\n${lines.join('\n')}`);
const count = (lines, pattern) => lines.filter((line) => pattern.test(line)).length;
const PROGRAM = 'loader_probe.exe';

describe("Microsoft's loader and the stand-in runtime", { timeout: 300_000 }, () => {
  beforeEach(forgetRuntimes);

  test('a fixed folder named by the HKLM policy: the version of its resource, runtime type 1', async () => {
    const folder = await standinAt(join(makeTempDir('brambleton-fixed-'), 'runtime'), '110.0.1587.40');
    await setPolicy('BrowserExecutableFolder', PROGRAM, windowsPath(folder));
    includes((await probe(['version'])).said, 'version 0x00000000 110.0.1587.40');
    const profile = windowsPath(join(makeTempDir('brambleton-profile-'), 'profile'));
    const { said, logged } = await probe(['create', '--user-data-folder', profile]);
    includes(said, 'completed 0x00000000 with an environment, after the creation call returned, on the main thread, ' +
      'from WebView2Loader.dll');
    includes(said, 'environment browser version 0x00000000 110.0.1587.40');
    includes(said, `environment user data folder 0x00000000 ${profile}`);
    includes(logged, 'create environment: runtime type 1, check running instance true, apartment single-threaded');
    includes(logged, `runtime 110.0.1587.40 in ${windowsPath(folder)}`);
    includes(logged, `user data folder ${profile}`);
    includes(logged, 'options: none');
    assert.deepEqual(logFaults(logged), []);
  });

  test("a relative folder is one below the program's, and the program's name beats `*`", async () => {
    const folder = await standinAt(join(makeTempDir('brambleton-relative-'), 'runtime'), '109.0.1518.78');
    const nowhere = windowsPath(join(makeTempDir('brambleton-nowhere-'), 'none'));
    await setPolicy('BrowserExecutableFolder', '*', nowhere);
    await setPolicy('BrowserExecutableFolder', PROGRAM, relative(dirname(LOADER_PROBE), folder).replaceAll('/', '\\'));
    includes((await probe(['version'])).said, 'version 0x00000000 109.0.1518.78');
  });

  test('installed per user as Beta: the version and the channel, from the loader and the stand-in alike', async () => {
    const folder = await standinAt(join(makeTempDir('brambleton-beta-'), '111.0.1661.6'), '111.0.1661.6');
    await installRuntime('beta', folder);
    includes((await probe(['version'])).said, 'version 0x00000000 111.0.1661.6 beta');
    const { said, logged } = await probe(['create']);
    includes(said, 'environment browser version 0x00000000 111.0.1661.6 beta');
    includes(logged, 'create environment: runtime type 0, check running instance true, apartment single-threaded');
    includes(logged, `runtime 111.0.1661.6 beta in ${windowsPath(folder)}`);
    assert.deepEqual(logFaults(logged), []);
  });

  test('installed per machine (in the 32-bit view) and per user: the machine first, a stable runtime without a channel', async () => {
    const base = makeTempDir('brambleton-installed-');
    const machine = await standinAt(join(base, 'machine', '120.0.2210.91'), '120.0.2210.91');
    const user = await standinAt(join(base, 'user', '121.0.2277.83'), '121.0.2277.83');
    await installRuntime('stable', machine, { machine: true });
    await installRuntime('stable', user);
    const { said, logged } = await probe(['create']);
    includes(said, 'environment browser version 0x00000000 120.0.2210.91');
    includes(logged, `runtime 120.0.2210.91 in ${windowsPath(machine)}`);
  });

  test("the options reach the runtime as the program made them; the policy's arguments are the runtime's to read", async () => {
    const folder = await standinAt(join(makeTempDir('brambleton-arguments-'), 'runtime'), '138.0.3351.48');
    await setPolicy('BrowserExecutableFolder', PROGRAM, windowsPath(folder));
    await setPolicy('AdditionalBrowserArguments', PROGRAM, '--remote-debugging-port=9555');
    const { logged } = await probe(['create', '--arguments', '--lang=ko']);
    assert.deepEqual(logged.filter((line) => line.startsWith('options: browser arguments')), ['options: browser arguments --lang=ko']);
    includes(logged, `browser arguments in the policy HKLM ${PROGRAM} --remote-debugging-port=9555`);
  });

  test('a runtime that fails is called once more, whether at once or in its completion', async () => {
    await installRuntime('stable', await standinAt(join(makeTempDir('brambleton-failing-'), '120.0.2210.91'), '120.0.2210.91'));
    const once = await probe(['create'], { STANDIN_FAIL_CREATION: 'environment-call:80004005' });
    assert.equal(count(once.logged, /^create environment:/), 2, once.logged.join('\n'));
    includes(once.said, 'environment browser version 0x00000000 120.0.2210.91');
    const twice = await probe(['create'], { STANDIN_FAIL_CREATION: 'environment:80004005,environment:80004005' });
    assert.equal(count(twice.logged, /^create environment:/), 2, twice.logged.join('\n'));
    assert.ok(twice.said.some((line) => line.startsWith('completed 0x80004005 without an environment')), twice.said.join('\n'));
  });

  test('the probe runs elevated under Wine: the loader does not read WEBVIEW2_BROWSER_EXECUTABLE_FOLDER', async () => {
    const folder = await standinAt(join(makeTempDir('brambleton-variable-'), 'runtime'), '138.0.3351.48');
    const { said } = await probe(['version'], { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: windowsPath(folder) });
    includes(said, 'version 0x80070002 (null)');
  });

  test("versions compare part by part, a channel's name left out", async () => {
    includes((await probe(['compare', '111.0.1661.6 beta', '110.0.1587.0'])).said, 'compare 0x00000000 1');
    includes((await probe(['compare', '109.0.1518.78', '110.0.1587.0'])).said, 'compare 0x00000000 -1');
    includes((await probe(['compare', '110.0.1587.40', '110.0.1587.0'])).said, 'compare 0x00000000 1');
  });
});
