// The app driven over W3C WebDriver: on Linux, WebKitWebDriver starts the app under the display it
// is given; in the end-to-end suite's Windows mode, the app is started on the desktop with the
// runtime's debugging port and Microsoft Edge WebDriver attaches to it (mode.mjs).
import { spawn } from 'node:child_process';
import { request } from 'node:http';
import { join } from 'node:path';

import { APP } from './app.mjs';
import { displayEnvironment } from './linux-desktop.mjs';
import { driverCapabilities, MODE, windowsAppEnvironment } from './mode.mjs';
import { environmentWith, EXPECT, freePort, makeTempDir, stop, track, waitFor } from './processes.mjs';
import { spawnApp } from './windows-desktop.mjs';

class WebDriverError extends Error {}

// One request per connection: a kept-alive socket would hold the test process open after the end.
export function httpJson(method, url, body) {
  return new Promise((done, fail) => {
    const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    const req = request(url, {
      method,
      agent: false,
      headers: payload ? { 'Content-Type': 'application/json', 'Content-Length': payload.length } : {},
    }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => {
        let json = null;
        try { json = JSON.parse(Buffer.concat(chunks).toString('utf8')); } catch {}
        done({ status: response.statusCode, ok: response.statusCode < 300, json });
      });
      response.on('error', fail);
    });
    req.on('error', fail);
    req.end(payload);
  });
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async command(method, path, body) {
    const response = await httpJson(method, `${this.base}/session/${this.id}${path}`, body);
    const value = response.json?.value;
    if (!response.ok) throw new WebDriverError(`${method} ${path}: ${value?.error} ${value?.message}`);
    return value;
  }

  execute(script, ...args) { return this.command('POST', '/execute/sync', { script, args }); }
  executeAsync(script, ...args) { return this.command('POST', '/execute/async', { script, args }); }

  // Calls the bridge from the page and reports how the call settled.
  invoke(cmd, args, { bytes = false } = {}) {
    return this.executeAsync(
      `const [cmd, args, bytes, done] = arguments;
       const payload = bytes ? new Uint8Array(args) : args;
       const call = args === null ? window.__SHELL__.core.invoke(cmd) : window.__SHELL__.core.invoke(cmd, payload);
       call.then((value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`,
      cmd, args === undefined ? null : args, bytes);
  }

  title() { return this.command('GET', '/title'); }
  url() { return this.command('GET', '/url'); }
  navigate(url) { return this.command('POST', '/url', { url }); }
  async find(css) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: css });
    return Object.values(value)[0];
  }
  async sendFiles(css, paths) {
    const element = await this.find(css);
    return this.command('POST', `/element/${element}/value`, { text: paths.join('\n') });
  }
  async click(css) {
    const element = await this.find(css);
    return this.command('POST', `/element/${element}/click`, {});
  }
  // Replaces a field's content by typing, as a user would.
  async type(css, text) {
    const element = await this.find(css);
    await this.command('POST', `/element/${element}/clear`, {});
    return this.command('POST', `/element/${element}/value`, { text });
  }
  pageSource() { return this.command('GET', '/source'); }
}

// A session of the driver at `base` once it answers, on a page that has loaded.
async function openSession(base, capabilities, driverLog, driverName) {
  await waitFor(async () => {
    try { return (await httpJson('GET', `${base}/status`)).ok; } catch { return false; }
  }, driverName, { expect: EXPECT.start });
  const response = await httpJson('POST', `${base}/session`, { capabilities });
  if (!response.ok) throw new Error(`no session: ${JSON.stringify(response.json)}\n${driverLog()}`);
  const session = new Session(base, response.json.value.sessionId);
  await waitFor(async () => (await session.execute('return document.readyState')) === 'complete', 'the page', { expect: EXPECT.start });
  return session;
}

// The driver on a free port of 127.0.0.1, its standard error kept for a failure's report.
async function startDriver(program, args, env, options) {
  const port = await freePort();
  const driver = track(spawn(program, [`--port=${port}`, ...args], { env, stdio: ['ignore', 'ignore', 'pipe'], ...options }));
  let log = '';
  driver.stderr.on('data', (d) => { log += d; });
  return { driver, base: `http://127.0.0.1:${port}`, log: () => log };
}

// The app at `binary` (the build's, unless named), driven; `stop` ends the session, the driver and the app.
// `args`: its command line (Linux: a test build's, such as the fault app's).
export function startDrivenApp({ display, env = {}, binary = APP, args = [] }) {
  return MODE === 'windows' ? attachToWindowsApp({ env, binary }) : startUnderWebKitDriver({ display, env, binary, args });
}

// WebKitWebDriver starts the app, and only then does it accept automation.
async function startUnderWebKitDriver({ display, env, binary, args }) {
  const { driver, base, log } = await startDriver('WebKitWebDriver', ['--host=127.0.0.1'],
    displayEnvironment(display, env), { detached: true });
  let session;
  try {
    session = await openSession(base, driverCapabilities('linux', { binary, args }), log, 'WebKitWebDriver');
  } catch (error) {
    await stop(driver);
    throw error;
  }
  return {
    session,
    driverPid: driver.pid,
    log,
    async stop() {
      try { await httpJson('DELETE', `${base}/session/${session.id}`); } catch {}
      await stop(driver);
    },
  };
}

// The app started with a debugging port and a profile of the test's own, then Microsoft Edge
// WebDriver attached to it once the runtime's browser answers on that port.
async function attachToWindowsApp({ env, binary }) {
  const debuggingPort = await freePort();
  const userDataFolder = env.WEBVIEW2_USER_DATA_FOLDER ?? join(makeTempDir('brambleton-profile-'), 'profile');
  const app = spawnApp(binary, [], { ...env, ...windowsAppEnvironment({ debuggingPort, userDataFolder }) });
  let appOutput = '';
  app.stderr.on('data', (d) => { appOutput += d; });
  const edgeDriver = process.env.BRAMBLETON_EDGE_DRIVER || 'msedgedriver';
  const { driver, base, log } = await startDriver(edgeDriver, [], environmentWith(), { windowsHide: true });
  const stopAll = async () => {
    await stop(driver);
    await stop(app);
  };
  try {
    await waitFor(async () => {
      if (app.exitCode !== null) throw new Error(`the app ended with ${app.exitCode}: ${appOutput}`);
      try { return (await httpJson('GET', `http://127.0.0.1:${debuggingPort}/json/version`)).ok; } catch { return false; }
    }, `the runtime's debugging port (given through ${app.runtimeSettings})`, { expect: EXPECT.start });
    const capabilities = driverCapabilities('windows', { debuggerAddress: `localhost:${debuggingPort}` });
    const session = await openSession(base, capabilities, log, 'Microsoft Edge WebDriver');
    return {
      session,
      driverPid: driver.pid,
      appPid: app.pid,
      log,
      async stop() {
        try { await httpJson('DELETE', `${base}/session/${session.id}`); } catch {}
        await stopAll();
      },
    };
  } catch (error) {
    await stopAll();
    throw error;
  }
}
