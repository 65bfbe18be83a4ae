// Microsoft's WebView2Loader.dll is taken from the program's own folder and nowhere else: a DLL of
// that name in the folder the program is started from, or in one on the PATH, where anyone may
// put a file, is never loaded, whether Microsoft's sits beside the program or not. Without
// Microsoft's, the player is told to reinstall (the program's own message box) and the app ends
// with 101, instead of Windows refusing to start it.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeTempDir } from '../support/processes.mjs';
import {
  APP, closeTheMessageBox, LOADER, normalised, PLANTED_LOADER, report, runtimeMissing, runUnderWine, START_MS, startWine,
  stopWine, windowsPath,
} from './under-wine.mjs';

before(startWine);
after(stopWine);

const loadedFrom = (log) => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);

// A copy of the program in a folder of its own (with Microsoft's loader beside it, or not), a
// planted loader in the folder it is started from and in a folder on the PATH.
function plantedSetUp({ loaderBeside }) {
  const program = makeTempDir('brambleton-program-');
  const current = makeTempDir('brambleton-current-');
  const onPath = makeTempDir('brambleton-path-');
  copyFileSync(APP, join(program, 'brambleton.exe'));
  if (loaderBeside) copyFileSync(LOADER, join(program, 'WebView2Loader.dll'));
  copyFileSync(PLANTED_LOADER, join(current, 'WebView2Loader.dll'));
  copyFileSync(PLANTED_LOADER, join(onPath, 'WebView2Loader.dll'));
  const log = join(makeTempDir('brambleton-planted-'), 'loaded.log');
  // WINEPATH is added to the PATH Windows programs see under Wine.
  const env = { PLANTED_LOADER_LOG: windowsPath(log), WINEPATH: windowsPath(onPath) };
  return { program: join(program, 'brambleton.exe'), current, onPath, log, env };
}

describe("Microsoft's loader, from the program's folder only", { timeout: 300_000 }, () => {
  // Without this the test below could pass for a planted DLL that no program would ever load.
  test('the planted DLLs are where a program searching the usual places takes them', async () => {
    const { current, onPath, log, env } = plantedSetUp({ loaderBeside: false });
    for (const [from, expected] of [[current, current], [makeTempDir('brambleton-elsewhere-'), onPath]]) {
      const probe = runUnderWine('regsvr32', { args: ['/s', 'WebView2Loader.dll'], env, cwd: from });
      await probe.exit;
      assert.ok(loadedFrom(log).some((line) => line.toLowerCase() === `loaded ${windowsPath(join(expected, 'WebView2Loader.dll'))}`.toLowerCase()),
        `loaded from ${expected}: ${loadedFrom(log).join('\n')}`);
    }
  });

  const cases = [
    {
      name: "Microsoft's loader beside the program: it is the one that runs (and finds no runtime here)",
      loaderBeside: true,
      stderr: runtimeMissing,
    },
    {
      name: "no loader beside the program: the program's own message box, its report and 101",
      loaderBeside: false,
      stderr: report('main', String.raw`Failed to setup app: cannot load [^\n]*\\WebView2Loader\.dll: [^\n]+`),
    },
  ];
  for (const { name, loaderBeside, stderr } of cases) {
    test(name, async () => {
      const { program, current, log, env } = plantedSetUp({ loaderBeside });
      const app = runUnderWine(program, { env, cwd: current });
      try {
        await closeTheMessageBox(app);
        const end = normalised(await app.exit);
        assert.equal(end.code, 101, `exit code (stderr: ${end.stderr})`);
        assert.match(end.stderr, stderr);
        assert.deepEqual(loadedFrom(log), [], 'no planted loader was loaded');
      } finally {
        await app.stop();
      }
    }, { timeout: START_MS * 2 });
  }
});
