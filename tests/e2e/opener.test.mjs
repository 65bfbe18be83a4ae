// What a program the opener starts is given: the environment the user started the app with. The
// switches the app sets for its own start (held-back accessibility, GTK's look for GL visuals
// skipped and no GPU-buffer renderer on software GL) never reach such a program; a user's own
// setting of the same switches is theirs, and stays.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { makeHome, startXvfb } from '../support/desktop.mjs';
import { EXPECT, makeTempDir, processTree, waitFor } from '../support/processes.mjs';
import { startDrivenApp } from '../support/webdriver.mjs';
import { describe, test } from './linux-only.mjs';

const SWITCHES = ['NO_AT_BRIDGE', 'WEBKIT_DISABLE_DMABUF_RENDERER', 'GDK_GL'];
const MARK = { BRAMBLETON_E2E_USER_SETTING: 'kept' };  // any variable of the user's: it must arrive
const softwareGl = !(existsSync('/dev/dri') && readdirSync('/dev/dri').some((n) => n.startsWith('renderD')));

// A program that writes down its arguments and environment, one file per start, which appears
// whole (renamed into place once written).
const RECORDER = String.raw`import json, os, sys
path = os.path.join(sys.argv[1], str(os.getpid()))
with open(path + '.part', 'w') as f:
    json.dump({'argv': sys.argv[2:], 'env': dict(os.environ)}, f)
os.rename(path + '.part', path + '.json')
`;

let xvfb;
before(async () => { xvfb = await startXvfb(); });
after(async () => { await xvfb?.stop(); });

// The recorder as the program named in the call, and as the desktop's default handler for https.
function installRecorder(home) {
  const dir = makeTempDir('brambleton-opened-');
  const records = join(dir, 'records');
  mkdirSync(records);
  const script = join(dir, 'recorder.py');
  writeFileSync(script, RECORDER);
  const program = join(dir, 'recorder');
  writeFileSync(program, `#!/usr/bin/python3\nimport runpy, sys\nsys.argv[1:1] = [${JSON.stringify(records)}]\n` +
    `runpy.run_path(${JSON.stringify(script)}, run_name='__main__')\n`, { mode: 0o755 });
  const applications = join(home.home, 'data', 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'e2e-recorder.desktop'), ['[Desktop Entry]', 'Type=Application', 'Name=recorder',
    `Exec=${program} %u`, 'MimeType=x-scheme-handler/https;', 'NoDisplay=true', ''].join('\n'));
  writeFileSync(join(home.home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=e2e-recorder.desktop\n');
  const read = () => readdirSync(records).filter((name) => name.endsWith('.json'))
    .map((name) => JSON.parse(readFileSync(join(records, name), 'utf8')));
  return { program, read };
}

const environ = (pid) => Object.fromEntries(readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean)
  .map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]));

describe('programs the opener starts', { timeout: 120_000 }, () => {
  const cases = [
    { name: 'the app started as usual', userSwitches: {} },
    { name: 'the user set the switches themselves', userSwitches: { NO_AT_BRIDGE: '1', WEBKIT_DISABLE_DMABUF_RENDERER: '1', GDK_GL: 'disable' } },
  ];
  for (const { name, userSwitches } of cases) {
    test(name, async () => {
      const home = makeHome();
      const recorder = installRecorder(home);
      const app = await startDrivenApp({ display: xvfb.display, env: { ...home.env, ...MARK, ...userSwitches } });
      try {
        const s = app.session;
        if (softwareGl && !userSwitches.WEBKIT_DISABLE_DMABUF_RENDERER) {
          // The switch the app sets does reach its engine: without this, its absence below proves nothing.
          const webProcess = processTree(app.driverPid).find((pid) => {
            try { return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProc'); } catch { return false; }
          });
          assert.ok(webProcess, 'a web process');
          assert.equal(environ(webProcess).WEBKIT_DISABLE_DMABUF_RENDERER, '1');
        }
        const url = 'https://example.invalid/opened?by=e2e';
        assert.deepEqual(await s.invoke('plugin:opener|open_url', { url, with: recorder.program }), { ok: true, value: null });
        assert.deepEqual(await s.invoke('plugin:opener|open_url', { url }), { ok: true, value: null });
        const records = await waitFor(() => { const r = recorder.read(); return r.length === 2 && r; },
          'both programs to write down what they were given', { expect: EXPECT.start });
        for (const record of records) {
          assert.deepEqual(record.argv, [url]);
          assert.equal(record.env.BRAMBLETON_E2E_USER_SETTING, 'kept');
          for (const variable of SWITCHES) assert.equal(record.env[variable], userSwitches[variable], variable);
        }
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }
});
