// Runs the real app in a real window under Xvfb, driven over W3C WebDriver by WebKitWebDriver; on
// Windows, on the desktop with the real WebView2 runtime, driven by Microsoft Edge WebDriver
// (mode.mjs and windows-desktop.mjs have what differs).
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { describe as nodeDescribe, test as nodeTest } from 'node:test';

import { chooseMode, driverCapabilities, skipReason } from './mode.mjs';
import { killTree, windowsDesktop } from './windows-desktop.mjs';

export const MODE = chooseMode();
const WINDOWS = MODE === 'windows';
const EXE = WINDOWS ? '.exe' : '';

export const ROOT = fileURLToPath(new URL('../..', import.meta.url));
export const BUILD = process.env.BRAMBLETON_BUILD_DIR || join(ROOT, WINDOWS ? 'build-windows' : 'build');
export const APP = join(BUILD, `brambleton${EXE}`);
export const FAULT_APP = join(BUILD, 'tests', `brambleton_fault_app${EXE}`);

// The test files' describe and test: as node:test's, but a test that still needs Linux is skipped
// by its name in Windows mode (mode.mjs lists them).
function skippedHere(run) {
  return (name, ...rest) => {
    const reason = skipReason(MODE, name);
    if (!reason) return run(name, ...rest);
    const [options, fn] = typeof rest[0] === 'function' ? [{}, rest[0]] : rest;
    return run(name, { ...options, skip: reason }, fn);
  };
}
export const describe = skippedHere(nodeDescribe);
export const test = skippedHere(nodeTest);
// The system's interpreter: a python3 earlier on PATH (pyenv and the like) lacks python3-xlib.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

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

// What a start may take on a new machine: the disk and font caches cold, the engine's first
// processes, a busy CPU. Waits end as soon as their condition holds, so the bound is generous.
export const START_MS = 60_000;

async function waitFor(check, what, timeoutMs = START_MS) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Every child is killed when the test process ends, whatever happened. Each runs in a process
// group of its own, so whatever it started (the driver's app, the engine's helpers) goes with it.
const children = new Set();
function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}
export function killAll() {
  for (const child of children) {
    if (WINDOWS) killTree(child.pid);
    else try { process.kill(-child.pid, 'SIGKILL'); } catch { try { child.kill('SIGKILL'); } catch {} }
  }
}

// Temporary folders go too, whether the tests passed, failed or were interrupted.
const tempDirs = new Set();
function removeTempDirs() {
  for (const dir of tempDirs) rmSync(dir, { recursive: true, force: true });
  tempDirs.clear();
}
process.on('exit', () => { killAll(); removeTempDirs(); });
for (const [signal, number] of [['SIGINT', 2], ['SIGTERM', 15], ['SIGHUP', 1]]) {
  process.once(signal, () => { killAll(); removeTempDirs(); process.exit(128 + number); });
}

export function makeTempDir(prefix = 'brambleton-e2e-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  tempDirs.add(dir);
  return dir;
}

// Xvfb picks a free display itself and names it on a pipe, so runs side by side never race for a
// display number. The app is started only once a first client got through: one that came too
// early was seen to find no display. An X server resets itself when its last client leaves, and a
// client that connects during the reset is turned away; with the test's probe as the only client
// so far, that would catch the app's own first start on a busy machine, so this one never resets.
export async function startXvfb() {
  if (WINDOWS) return desktop().display();
  const width = 1280;
  const height = 1024;
  const args = ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'];
  const child = track(spawn('Xvfb', args, {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'], detached: true,
  }));
  let named = '';
  let errors = '';
  child.stdio[3].on('data', (d) => { named += d; });
  child.stderr.on('data', (d) => { errors += d; });
  try {
    await waitFor(() => named.includes('\n') || child.exitCode !== null || child.signalCode !== null, 'Xvfb');
  } catch {}
  const number = /^(\d+)\n/.exec(named)?.[1];
  if (number === undefined) {
    await stop(child);
    throw new Error(`Xvfb did not start: ${errors}`);
  }
  child.stdio[3].destroy();
  const display = `:${number}`;
  await waitFor(async () => (await run('xdotool', ['getdisplaygeometry'], { DISPLAY: display })).code === 0,
    `a client of Xvfb ${display}`).catch(async (error) => { await stop(child); throw error; });
  return { display, width, height, stop: () => stop(child) };
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((done) => child.once('exit', done));
  if (WINDOWS) {
    killTree(child.pid);
    return exited;
  }
  try { process.kill(-child.pid, 'SIGTERM'); } catch { child.kill('SIGTERM'); }
  // An unref'd grace timer: a pending one would keep the test process alive after the last test.
  await Promise.race([exited, sleep(3000, undefined, { ref: false })]);
  if (child.exitCode === null && child.signalCode === null) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch {}
    await exited;
  }
}

// A window manager reduced to what the tests need: it maps and places windows as they ask, and
// honours the maximize requests of the window-state protocol. Without one, a maximize request
// goes unanswered and "the window was not maximized" would prove nothing.
const WINDOW_MANAGER = String.raw`
from Xlib import X, Xatom, display
d = display.Display()
d.set_error_handler(lambda *args: None)
screen = d.screen()
root = screen.root
atom = d.intern_atom
STATE, VERT, HORZ = atom('_NET_WM_STATE'), atom('_NET_WM_STATE_MAXIMIZED_VERT'), atom('_NET_WM_STATE_MAXIMIZED_HORZ')
check = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent)
for w in (root, check):
    w.change_property(atom('_NET_SUPPORTING_WM_CHECK'), Xatom.WINDOW, 32, [check.id])
check.change_property(atom('_NET_WM_NAME'), atom('UTF8_STRING'), 8, b'e2e')
root.change_property(atom('_NET_SUPPORTED'), Xatom.ATOM, 32, [STATE, VERT, HORZ])
root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
d.sync()
print('ready', flush=True)
restore = {}
while True:
    e = d.next_event()
    try:
        if e.type == X.MapRequest:
            e.window.map()
        elif e.type == X.ConfigureRequest:
            fields = {}
            for flag, key in ((X.CWX, 'x'), (X.CWY, 'y'), (X.CWWidth, 'width'), (X.CWHeight, 'height'),
                              (X.CWBorderWidth, 'border_width'), (X.CWStackMode, 'stack_mode')):
                if e.value_mask & flag:
                    fields[key] = getattr(e, key)
            e.window.configure(**fields)
        elif e.type == X.ClientMessage and e.client_type == STATE:
            w = e.window
            action, first, second = e.data[1][0:3]
            prop = w.get_full_property(STATE, Xatom.ATOM)
            state = set(prop.value if prop else [])
            for a in (first, second):
                if a not in (VERT, HORZ):
                    continue
                if action == 1 or (action == 2 and a not in state):
                    state.add(a)
                else:
                    state.discard(a)
            maximized = VERT in state and HORZ in state
            if maximized and w.id not in restore:
                g = w.get_geometry()
                restore[w.id] = (g.x, g.y, g.width, g.height)
                w.configure(x=0, y=0, width=screen.width_in_pixels, height=screen.height_in_pixels)
            elif not maximized and w.id in restore:
                x, y, width, height = restore.pop(w.id)
                w.configure(x=x, y=y, width=width, height=height)
            w.change_property(STATE, Xatom.ATOM, 32, sorted(state))
    except Exception:
        pass
    d.flush()
`;

export async function startWindowManager(display) {
  if (WINDOWS) return desktop().windowManager();
  const child = track(spawn(PYTHON, ['-c', WINDOW_MANAGER], {
    env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  }));
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  await waitFor(() => output.includes('ready') || child.exitCode !== null, 'the window manager');
  if (!output.includes('ready')) throw new Error(`the window manager did not start: ${output}`);
  return { stop: () => stop(child) };
}

// A session bus of the test's own, as a desktop session has one: the accessibility bus and its
// registry are started on it when an app first asks for them, and end with it.
export async function startSessionBus() {
  const child = track(spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  }));
  let output = '';
  let errors = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { errors += d; });
  await waitFor(() => output.includes('\n') || child.exitCode !== null, 'the session bus').catch(() => {});
  const address = output.split('\n')[0].trim();
  if (!address) {
    await stop(child);
    throw new Error(`the session bus did not start: ${errors}`);
  }
  return { address, stop: () => stop(child) };
}

// A private home for the app: its Downloads folder and nothing else of the user's.
export function makeHome() {
  if (WINDOWS) return desktop().makeHome();
  const home = makeTempDir();
  const downloads = join(home, 'Downloads');
  mkdirSync(downloads);
  mkdirSync(join(home, 'config'));
  writeFileSync(join(home, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  return {
    home,
    downloads,
    log: join(home, 'state', 'brambleton', 'brambleton.log'),
    env: { HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'), XDG_STATE_HOME: join(home, 'state'), XDG_RUNTIME_DIR: undefined },
    remove: () => { rmSync(home, { recursive: true, force: true }); tempDirs.delete(home); },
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
  const child = WINDOWS ? desktop().spawnApp(binary, args, env)
    : track(spawn(binary, args, { env: childEnv(display, env), stdio: ['ignore', 'pipe', 'pipe'], detached: true }));
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const exit = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal, stdout, stderr })));
  return { child, exit, output: () => ({ stdout, stderr }), stop: () => stop(child) };
}

export function run(command, args, env = {}) {
  return new Promise((done) => {
    const child = spawn(command === 'python3' ? PYTHON : command, args, {
      env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code) => done({ code, stdout, stderr }));
  });
}

export async function windowIds(display, name = 'brambleton') {
  if (WINDOWS) return desktop().windowIds(name);
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { DISPLAY: display });
  return stdout.split('\n').filter(Boolean);
}

// Every visible top-level window of a program, by its WM_CLASS (dialogs included).
// On Windows, of the program of that name.
export async function windowsOfClass(display, windowClass = 'brambleton') {
  if (WINDOWS) return desktop().windowsOfProgram(windowClass);
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--classname', `^${windowClass}$`], { DISPLAY: display });
  return stdout.split('\n').filter(Boolean);
}

// On a time-out, says what the screen held instead, and what the app printed if it is given.
export async function waitForWindow(display, name = 'brambleton', timeoutMs = START_MS, app = undefined) {
  try {
    return await waitFor(async () => (await windowIds(display, name))[0], `the window "${name}"`, timeoutMs);
  } catch (error) {
    const tree = WINDOWS ? { stdout: '(not listed on Windows)', stderr: '' }
      : await run('xwininfo', ['-root', '-tree'], { DISPLAY: display });
    error.message += `\nwindows on ${display}:\n${tree.stdout}${tree.stderr}` +
      (app ? `\napp output: ${JSON.stringify(app.output())}, exit code ${app.child.exitCode}` : '');
    throw error;
  }
}

// The X server's own view of a window: its name and size.
export async function windowInfo(display, windowId) {
  if (WINDOWS) return desktop().windowInfo(windowId);
  const { code, stdout, stderr } = await run('xwininfo', ['-id', windowId], { DISPLAY: display });
  if (code !== 0) throw new Error(`xwininfo: ${stderr}`);
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  return {
    name: /xwininfo: Window id: \S+ "(.*)"/.exec(stdout)?.[1],
    width: field('Width'),
    height: field('Height'),
    mapped: /Map State: IsViewable/.test(stdout),
  };
}

// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
export async function closeWindow(display, windowId) {
  if (WINDOWS) return desktop().closeWindow(windowId);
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

// One request per connection: a kept-alive socket would hold the test process open after the end.
function httpJson(method, url, body) {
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

// The app under WebKitWebDriver: the driver starts it, and only then does it accept automation.
export async function startDrivenApp({ display, env = {}, binary = APP }) {
  if (WINDOWS) return desktop().startDrivenApp({ env, binary });
  const port = await freePort();
  const driver = track(spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: childEnv(display, env), stdio: ['ignore', 'ignore', 'pipe'], detached: true,
  }));
  let log = '';
  driver.stderr.on('data', (d) => { log += d; });
  const base = `http://127.0.0.1:${port}`;
  const session = await (async () => {
    try {
      await waitFor(async () => {
        try { return (await httpJson('GET', `${base}/status`)).ok; } catch { return false; }
      }, 'WebKitWebDriver');
      const response = await httpJson('POST', `${base}/session`, {
        capabilities: driverCapabilities(MODE, { binary }),
      });
      if (!response.ok) throw new Error(`no session: ${JSON.stringify(response.json)}\n${log}`);
      const created = new Session(base, response.json.value.sessionId);
      await waitFor(async () => (await created.execute('return document.readyState')) === 'complete', 'the page');
      return created;
    } catch (error) {
      await stop(driver);
      throw error;
    }
  })();
  return {
    session,
    driverPid: driver.pid,
    log: () => log,
    async stop() {
      try { await httpJson('DELETE', `${base}/session/${session.id}`); } catch {}
      await stop(driver);
    },
  };
}

// Every process below `root`, from the parent links in /proc.
export function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const found = [];
  for (let frontier = [root]; frontier.length;) {
    frontier = [...parents].filter(([, parent]) => frontier.includes(parent)).map(([pid]) => pid);
    found.push(...frontier);
  }
  return found;
}

// What most test files run against: an X server of their own, a private home, and the app driven
// in them; `stop` ends all three.
export async function startAppOnOwnDisplay() {
  const xvfb = await startXvfb();
  const home = makeHome();
  const stopAll = async (app) => {
    await app?.stop();
    await xvfb.stop();
    home.remove();
  };
  try {
    const app = await startDrivenApp({ display: xvfb.display, env: home.env });
    return { display: xvfb.display, home, s: app.session, stop: () => stopAll(app) };
  } catch (error) {
    await stopAll();
    throw error;
  }
}

// A drag source as a file manager offers one (drag-source.c), compiled into a scratch folder once
// per test file.
let dragSourceBinary;
export async function buildDragSource() {
  if (dragSourceBinary) return dragSourceBinary;
  const flags = await run('pkg-config', ['--cflags', '--libs', 'gtk+-3.0']);
  if (flags.code !== 0) throw new Error(`pkg-config gtk+-3.0: ${flags.stderr}`);
  const binary = join(makeTempDir('brambleton-drag-source-'), 'drag-source');
  const built = await run('cc', ['-o', binary, join(ROOT, 'tests/e2e/drag-source.c'), ...flags.stdout.trim().split(/\s+/)]);
  if (built.code !== 0) throw new Error(`building the drag source failed:\n${built.stderr}`);
  dragSourceBinary = binary;
  return binary;
}

const DRAG_SOURCE_PLACE = { x: 1150, y: 20 };  // right of the app's window, on the 1280-wide screen

// Drags files with the pointer, through XTest as a user's hand would: press in the drag source, move
// in steps to each point of `path` (screen coordinates) and wait there for its `reached` if it has
// one, and release over the last point (after `reached`, else a short pause).
// Resolves with what the source was asked ("get <target>", "delete", "end", "failed <reason>").
export async function dragWithPointer({ display, files, path }) {
  const binary = await buildDragSource();
  const source = track(spawn(binary, [String(DRAG_SOURCE_PLACE.x), String(DRAG_SOURCE_PLACE.y), ...files], {
    env: childEnv(display, {}), stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  }));
  let output = '';
  source.stdout.on('data', (d) => { output += d; });
  source.stderr.on('data', (d) => { output += d; });
  const pointer = (...command) => run('xdotool', command, { DISPLAY: display });
  try {
    await waitFor(() => output.includes('ready') || source.exitCode !== null, 'the drag source');
    if (!output.includes('ready')) throw new Error(`the drag source did not start: ${output}`);
    const start = { x: DRAG_SOURCE_PLACE.x + 50, y: DRAG_SOURCE_PLACE.y + 50 };
    await pointer('mousemove', String(start.x), String(start.y));
    await pointer('mousedown', '1');
    // Past GTK's drag threshold inside the source, then on in steps: every step is a move the target sees.
    let at = { x: start.x - 20, y: start.y };
    await pointer('mousemove', String(at.x), String(at.y));
    for (const point of path) {
      for (let step = 1; step <= 4; step++) {
        await sleep(40);
        await pointer('mousemove', String(Math.round(at.x + (point.x - at.x) * step / 4)),
          String(Math.round(at.y + (point.y - at.y) * step / 4)));
      }
      at = point;
      await (point.reached ? point.reached() : sleep(point === path[path.length - 1] ? 300 : 0));
    }
    await pointer('mouseup', '1');
    await waitFor(() => /^end$/m.test(output) || source.exitCode !== null, 'the end of the drag', 10_000);
    return output.split('\n').filter((line) => line && line !== 'ready');
  } finally {
    await stop(source);
  }
}

// The centre of the part of an element that the window shows, in screen coordinates.
export async function screenPointOf(session, display, css) {
  const [windowId] = await windowIds(display);
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', windowId], { DISPLAY: display });
  const [x, y] = ['X', 'Y'].map((axis) => Number(new RegExp(`^${axis}=(-?\\d+)$`, 'm').exec(stdout)?.[1]));
  const box = await session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    const left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
    const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
    return left < right && top < bottom ? { x: (left + right) / 2, y: (top + bottom) / 2 } : null;`, css);
  if (!box) throw new Error(`${css} is not in sight`);
  return { x: Math.round(x + box.x), y: Math.round(y + box.y) };
}

// The Windows parts, made when first asked for.
let windowsParts;
function desktop() {
  windowsParts ??= windowsDesktop({ build: BUILD, track, stop, waitFor, httpJson, freePort, makeTempDir, Session });
  return windowsParts;
}

export { waitFor, sleep };
