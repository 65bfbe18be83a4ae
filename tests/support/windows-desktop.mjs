// The end-to-end suite's desktop on Windows, with the real WebView2 runtime (see mode.mjs): the
// desktop itself in place of Xvfb, a scratch Downloads folder in place of a private home's, window
// queries through the build's window_query.exe, and the app started as a user starts it (its
// runtime's settings through HKLM policy values when elevated: runtime-policies.mjs). Every
// process started is ended with its whole tree, as taskkill /T does (processes.mjs).
// linux-desktop.mjs is its Linux counterpart; webdriver.mjs attaches the driver.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { BUILD } from './app.mjs';
import { runtimeSettingsFor } from './mode.mjs';
import { collectOutput, environmentWith, makeTempDir, removeTempDir, track } from './processes.mjs';
import { holdPolicies, processIsElevated, systemReg } from './runtime-policies.mjs';

// The user's Downloads known folder, as Windows keeps it per user.
const SHELL_FOLDERS = String.raw`HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders`;
const DOWNLOADS = '{374DE290-123F-4565-9164-39C4925E467B}';

// Points the user's Downloads folder at `folder` while a test runs; the returned function puts the
// one the user had back. Every redirection still in force is undone when the process ends.
const redirections = [];
function redirectDownloads(folder) {
  const reg = (...args) => spawnSync('reg', args, { encoding: 'utf8', windowsHide: true });
  const previous = /REG_(?:EXPAND_)?SZ\s+(.*)$/m.exec(reg('query', SHELL_FOLDERS, '/v', DOWNLOADS).stdout ?? '')?.[1]?.trimEnd();
  const set = (value) => reg('add', SHELL_FOLDERS, '/v', DOWNLOADS, '/t', 'REG_EXPAND_SZ', '/d', value, '/f');
  const done = set(folder);
  if (done.status !== 0) throw new Error(`cannot point the Downloads folder at ${folder}: ${done.stderr}`);
  const restore = () => {
    const at = redirections.indexOf(restore);
    if (at === -1) return;
    redirections.splice(at, 1);
    if (previous === undefined) reg('delete', SHELL_FOLDERS, '/v', DOWNLOADS, '/f');
    else set(previous);
  };
  redirections.push(restore);
  return restore;
}
process.on('exit', () => { for (const restore of [...redirections].reverse()) restore(); });

function query(...args) {
  return new Promise((done, fail) => {
    const child = spawn(join(BUILD, 'tests', 'window_query.exe'), args, { stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', fail);
    child.on('exit', (code) => (code === 0 ? done(JSON.parse(stdout)) : fail(new Error(`window_query ${args.join(' ')}: ${stderr}`))));
  });
}

// The app's own window must be shown as the app asks: no hidden start (windowsHide) for it. The
// runtime's settings in `env` go through HKLM policy values while the app lives when the tests run
// elevated (mode.mjs); `elevated` and `reg` are there for the harness's own tests.
export function spawnApp(binary, args, env, { elevated = processIsElevated(), reg = systemReg } = {}) {
  const { environment, policies } = runtimeSettingsFor({ elevated, binary, environment: env });
  const release = holdPolicies(policies, reg);
  let app;
  try {
    app = track(spawn(binary, args, { env: environmentWith(environment), stdio: ['ignore', 'pipe', 'pipe'] }));
  } catch (error) {
    release();
    throw error;
  }
  // A program that cannot start ends with 'close' alone; its 'error' is left to crash as before.
  app.once('exit', release);
  app.once('close', release);
  app.runtimeSettings = policies.length > 0 ? 'HKLM policy values, the tests running elevated' : 'the environment';
  return app;
}

// Started as linux-desktop.mjs's runApp starts it, on the desktop.
export const runApp = (binary, { env = {}, args = [] }) => collectOutput(spawnApp(binary, args, env));

// The desktop is there already, with its window manager.
export const startDisplay = async () => ({ display: undefined, width: undefined, height: undefined, stop: async () => {} });
export const startWindowManager = async () => ({ stop: async () => {} });

// A private folder for the test: its Downloads folder, for as long as it lives, and the runtime's
// profile, beside which the app keeps its log.
export function makeHome() {
  const home = makeTempDir();
  const downloads = join(home, 'Downloads');
  const profile = join(home, 'profile');
  mkdirSync(downloads);
  const restore = redirectDownloads(downloads);
  return {
    home,
    downloads,
    log: join(profile, 'brambleton.log'),
    env: { WEBVIEW2_USER_DATA_FOLDER: profile },
    remove: () => { restore(); removeTempDir(home); },
  };
}

export const windowIds = (name) => query('titled', name);
export const windowsOfProgram = (program) => query('of-program', program);
export const windowInfo = (id) => query('info', id);
export const closeWindow = (id) => query('close', id);
