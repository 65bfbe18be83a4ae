// Runs the real app in a real window under Xvfb, driven over W3C WebDriver by WebKitWebDriver.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const ROOT = resolve(import.meta.dirname, '../..');
export const BUILD = process.env.BRAMBLETON_BUILD_DIR || join(ROOT, 'build');
export const APP = join(BUILD, 'brambleton');
export const FAULT_APP = join(BUILD, 'tests', 'brambleton_fault_app');

async function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
    server.on('error', fail);
  });
}

async function waitFor(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Every child is killed when the suite ends, whatever happened.
const children = new Set();
function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}
export function killAll() {
  for (const child of children) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { try { child.kill('SIGKILL'); } catch {} }
  }
}
process.on('exit', killAll);

export async function startXvfb() {
  for (let display = 90 + (process.pid % 50); display < 300; display++) {
    if (existsSync(`/tmp/.X11-unix/X${display}`) || existsSync(`/tmp/.X${display}-lock`)) continue;
    const child = track(spawn('Xvfb', [`:${display}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: 'ignore', detached: true,
    }));
    let exited = false;
    child.on('exit', () => { exited = true; });
    try {
      await waitFor(() => exited || existsSync(`/tmp/.X11-unix/X${display}`), 'Xvfb');
    } catch { exited = true; }
    if (!exited) return { display: `:${display}`, stop: () => stop(child) };
  }
  throw new Error('no free X display');
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((done) => child.once('exit', done));
  try { process.kill(-child.pid, 'SIGTERM'); } catch { child.kill('SIGTERM'); }
  await Promise.race([exited, sleep(3000)]);
  if (child.exitCode === null && child.signalCode === null) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch {}
    await exited;
  }
}

// A private home for the app: its Downloads folder and nothing else of the user's.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'brambleton-e2e-'));
  const downloads = join(home, 'Downloads');
  mkdirSync(downloads);
  mkdirSync(join(home, 'config'));
  writeFileSync(join(home, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  return {
    home,
    downloads,
    env: { HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'), XDG_RUNTIME_DIR: undefined },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

function childEnv(display, extra) {
  const env = { ...process.env, DISPLAY: display, ...extra };
  delete env.WEBKIT_INSPECTOR_SERVER;
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
  return env;
}

// Starts the app directly (not under the driver); resolves its exit with code, signal and output.
export function runApp(binary, { display, env = {}, args = [] }) {
  const child = track(spawn(binary, args, { env: childEnv(display, env), stdio: ['ignore', 'pipe', 'pipe'], detached: true }));
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const exit = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal, stdout, stderr })));
  return { child, exit, output: () => ({ stdout, stderr }) };
}

export function run(command, args, env = {}) {
  return new Promise((done) => {
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code) => done({ code, stdout, stderr }));
  });
}

export async function windowIds(display, name = 'brambleton') {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { DISPLAY: display });
  return stdout.split('\n').filter(Boolean);
}

export async function waitForWindow(display, name = 'brambleton') {
  return waitFor(async () => (await windowIds(display, name))[0], `the window "${name}"`);
}

// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
export async function closeWindow(display, windowId) {
  const script = [
    'import sys',
    'from Xlib import display, protocol, X',
    'd = display.Display()',
    'w = d.create_resource_object("window", int(sys.argv[1]))',
    'proto = d.intern_atom("WM_PROTOCOLS"); delete = d.intern_atom("WM_DELETE_WINDOW")',
    'ev = protocol.event.ClientMessage(window=w, client_type=proto, data=(32, [delete, X.CurrentTime, 0, 0, 0]))',
    'w.send_event(ev, event_mask=0); d.flush()',
  ].join('\n');
  const result = await run('python3', ['-c', script, windowId], { DISPLAY: display });
  if (result.code !== 0) throw new Error(`closing the window failed: ${result.stderr}`);
}

class WebDriverError extends Error {}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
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
  pageSource() { return this.command('GET', '/source'); }
}

// The app under WebKitWebDriver: the driver starts it, and only then does it accept automation.
export async function startDrivenApp({ display, env = {}, binary = APP }) {
  const port = await freePort();
  const driver = track(spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: childEnv(display, env), stdio: ['ignore', 'ignore', 'pipe'], detached: true,
  }));
  let log = '';
  driver.stderr.on('data', (d) => { log += d; });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => {
    try { return (await fetch(`${base}/status`)).ok; } catch { return false; }
  }, 'WebKitWebDriver');
  const response = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } } } }),
  });
  const { value } = await response.json();
  if (!response.ok) throw new Error(`no session: ${JSON.stringify(value)}\n${log}`);
  const session = new Session(base, value.sessionId);
  await waitFor(async () => (await session.execute('return document.readyState')) === 'complete', 'the page');
  return {
    session,
    log: () => log,
    async stop() {
      try { await fetch(`${base}/session/${session.id}`, { method: 'DELETE' }); } catch {}
      await stop(driver);
    },
  };
}

export { waitFor, sleep };
