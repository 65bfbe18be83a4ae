// The harness's platform parts on a Windows desktop with the real WebView2 runtime (see mode.mjs):
// the desktop itself in place of Xvfb, a scratch Downloads folder in place of a private home's,
// window queries through the build's window_query.exe, the app started by the harness and driven
// by Microsoft Edge WebDriver through the runtime's debugging port, and every process it started
// ended with its whole tree, as taskkill /T does.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { driverCapabilities, windowsAppEnvironment } from './mode.mjs';

// The user's Downloads known folder, as Windows keeps it per user.
const SHELL_FOLDERS = String.raw`HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders`;
const DOWNLOADS = '{374DE290-123F-4565-9164-39C4925E467B}';

// Ends a process and everything it started (the runtime's browser and its helpers), at once.
export function killTree(pid) {
  spawnSync('taskkill', ['/PID', String(pid), '/T', '/F'], { stdio: 'ignore', windowsHide: true });
}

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

// `shared` holds the harness's own helpers: track, stop, waitFor, httpJson, freePort, makeTempDir,
// Session and the build folder.
export function windowsDesktop({ build, track, stop, waitFor, httpJson, freePort, makeTempDir, Session }) {
  const windowQuery = join(build, 'tests', 'window_query.exe');
  const edgeDriver = process.env.BRAMBLETON_EDGE_DRIVER || 'msedgedriver';

  const childEnv = (extra = {}) => {
    const env = { ...process.env, ...extra };
    for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
    return env;
  };

  function query(...args) {
    return new Promise((done, fail) => {
      const child = spawn(windowQuery, args, { stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true });
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (d) => { stdout += d; });
      child.stderr.on('data', (d) => { stderr += d; });
      child.on('error', fail);
      child.on('exit', (code) => (code === 0 ? done(JSON.parse(stdout)) : fail(new Error(`window_query ${args.join(' ')}: ${stderr}`))));
    });
  }

  // The app's own window must be shown as the app asks: no hidden start (windowsHide) for it.
  function spawnApp(binary, args, env) {
    return track(spawn(binary, args, { env: childEnv(env), stdio: ['ignore', 'pipe', 'pipe'] }));
  }

  return {
    childEnv,
    spawnApp,
    // The desktop is there already, with its window manager.
    display: () => ({ display: undefined, width: undefined, height: undefined, stop: async () => {} }),
    windowManager: () => ({ stop: async () => {} }),

    // A private folder for the test: its Downloads folder, for as long as it lives, and the
    // runtime's profile, beside which the app keeps its log.
    makeHome() {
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
        remove: () => { restore(); rmSync(home, { recursive: true, force: true }); },
      };
    },

    windowIds: (name) => query('titled', name),
    windowsOfProgram: (program) => query('of-program', program),
    windowInfo: (id) => query('info', id),
    closeWindow: (id) => query('close', id),

    // The app started with a debugging port and a profile of the test's own, then Microsoft Edge
    // WebDriver attached to it once the runtime's browser answers on that port.
    async startDrivenApp({ env = {}, binary }) {
      const debuggingPort = await freePort();
      const userDataFolder = env.WEBVIEW2_USER_DATA_FOLDER ?? join(makeTempDir('brambleton-profile-'), 'profile');
      const app = spawnApp(binary, [], { ...env, ...windowsAppEnvironment({ debuggingPort, userDataFolder }) });
      let appOutput = '';
      app.stderr.on('data', (d) => { appOutput += d; });
      const driverPort = await freePort();
      const driver = track(spawn(edgeDriver, [`--port=${driverPort}`], {
        env: childEnv(), stdio: ['ignore', 'ignore', 'pipe'], windowsHide: true,
      }));
      let log = '';
      driver.stderr.on('data', (d) => { log += d; });
      const base = `http://127.0.0.1:${driverPort}`;
      const stopAll = async () => {
        await stop(driver);
        await stop(app);
      };
      try {
        await waitFor(async () => {
          if (app.exitCode !== null) throw new Error(`the app ended with ${app.exitCode}: ${appOutput}`);
          try { return (await httpJson('GET', `http://127.0.0.1:${debuggingPort}/json/version`)).ok; } catch { return false; }
        }, "the runtime's debugging port");
        await waitFor(async () => {
          try { return (await httpJson('GET', `${base}/status`)).ok; } catch { return false; }
        }, 'Microsoft Edge WebDriver');
        const response = await httpJson('POST', `${base}/session`, {
          capabilities: driverCapabilities('windows', { debuggerAddress: `localhost:${debuggingPort}` }),
        });
        if (!response.ok) throw new Error(`no session: ${JSON.stringify(response.json)}\n${log}`);
        const session = new Session(base, response.json.value.sessionId);
        await waitFor(async () => (await session.execute('return document.readyState')) === 'complete', 'the page');
        return {
          session,
          driverPid: driver.pid,
          appPid: app.pid,
          log: () => log,
          async stop() {
            try { await httpJson('DELETE', `${base}/session/${session.id}`); } catch {}
            await stopAll();
          },
        };
      } catch (error) {
        await stopAll();
        throw error;
      }
    },
  };
}
