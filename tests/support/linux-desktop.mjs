// A desktop of the test's own on Linux: an X server (Xvfb), a window manager, a session bus, a
// private home, programs started on the display, and what the X server says of their windows.
// The end-to-end suite's Linux mode, the Windows suite (Wine under Xvfb) and the package suite
// run on it; windows-desktop.mjs is the Windows desktop's counterpart.
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  collectOutput, environmentWith, EXPECT, makeTempDir, PYTHON, removeTempDir, run, START_MS, stop, track, waitFor,
} from './processes.mjs';

const WINDOW_MANAGER = fileURLToPath(new URL('window-manager.py', import.meta.url));

// Xvfb picks a free display itself and names it on a pipe, so runs side by side never race for a
// display number. The app is started only once a first client got through: one that came too
// early was seen to find no display. An X server resets itself when its last client leaves, and a
// client that connects during the reset is turned away; with the test's probe as the only client
// so far, that would catch the app's own first start on a busy machine, so this one never resets.
// The screen is 1280 x 1024 unless given (the benchmarks read a smaller one whole).
export async function startXvfb({ width = 1280, height = 1024 } = {}) {
  const args = ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'];
  const child = track(spawn('Xvfb', args, {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'], detached: true,
  }));
  let named = '';
  let errors = '';
  child.stdio[3].on('data', (d) => { named += d; });
  child.stderr.on('data', (d) => { errors += d; });
  try {
    await waitFor(() => named.includes('\n') || child.exitCode !== null || child.signalCode !== null, 'Xvfb', { expect: EXPECT.start });
  } catch {}
  const number = /^(\d+)\n/.exec(named)?.[1];
  if (number === undefined) {
    await stop(child);
    throw new Error(`Xvfb did not start: ${errors}`);
  }
  child.stdio[3].destroy();
  const display = `:${number}`;
  await waitFor(async () => (await run('xdotool', ['getdisplaygeometry'], { DISPLAY: display })).code === 0,
    `a client of Xvfb ${display}`, { expect: EXPECT.start }).catch(async (error) => { await stop(child); throw error; });
  return { display, width, height, stop: () => stop(child) };
}

// The window manager of window-manager.py, on `display`.
export async function startWindowManager(display) {
  const child = track(spawn(PYTHON, [WINDOW_MANAGER], {
    env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  }));
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  await waitFor(() => output.includes('ready') || child.exitCode !== null, 'the window manager', { expect: EXPECT.start });
  if (!output.includes('ready')) throw new Error(`the window manager did not start: ${output}`);
  return { stop: () => stop(child) };
}

// The caller's own desktop session, which a program on the test's display must not reach: its
// session bus (named, or found in the runtime folder), and through it an accessibility bus whose
// warnings and blocking calls would come and go with the state of that session; and the engine's
// inspector server. A test that wants a bus gives its own (startSessionBus).
const CALLERS_SESSION = ['DBUS_SESSION_BUS_ADDRESS', 'XDG_RUNTIME_DIR', 'AT_SPI_BUS_ADDRESS', 'WEBKIT_INSPECTOR_SERVER'];
const withoutCallersSession = (extra) => environmentWith({
  ...Object.fromEntries(CALLERS_SESSION.map((name) => [name, undefined])), ...extra,
});

// A session bus of the test's own, as a desktop session has one: the accessibility bus and its
// registry are started on it when an app first asks for them, and end with it. What it starts
// keeps its sockets in a runtime folder of this bus's own, never beside those of the caller's
// session (the accessibility bus would otherwise take the same socket as the caller's), and its
// settings in the test's home (`home`, from makeHome): the accessibility switches a test turns on
// are written to the desktop's settings, which must be neither the caller's nor the last test's.
export async function startSessionBus(home) {
  const runtime = makeTempDir('brambleton-bus-');
  chmodSync(runtime, 0o700);
  const child = track(spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env: withoutCallersSession({ ...home.env, XDG_RUNTIME_DIR: runtime }), stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  }));
  let output = '';
  let errors = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { errors += d; });
  await waitFor(() => output.includes('\n') || child.exitCode !== null, 'the session bus', { expect: EXPECT.start }).catch(() => {});
  const address = output.split('\n')[0].trim();
  const stopBus = async () => {
    await stop(child);
    removeTempDir(runtime);
  };
  if (!address) {
    await stopBus();
    throw new Error(`the session bus did not start: ${errors}`);
  }
  return { address, stop: stopBus };
}

// A private home for the app: its Downloads folder and nothing else of the user's.
export function makeHome({ prefix = undefined } = {}) {
  const home = makeTempDir(prefix);
  const downloads = join(home, 'Downloads');
  mkdirSync(downloads);
  mkdirSync(join(home, 'config'));
  writeFileSync(join(home, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  return {
    home,
    downloads,
    log: join(home, 'state', 'brambleton', 'brambleton.log'),
    env: { HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'), XDG_STATE_HOME: join(home, 'state') },
    remove: () => removeTempDir(home),
  };
}

// What a program on `display` is started with: nothing of the caller's session, and `extra`.
export function displayEnvironment(display, extra) {
  return withoutCallersSession({ DISPLAY: display, ...extra });
}

// Starts a program on the display (not under a driver); resolves its exit with code, signal and
// output. `endSignal`: as for track.
export function runApp(binary, { display, env = {}, args = [], cwd = undefined, endSignal = undefined }) {
  return collectOutput(track(spawn(binary, args, {
    env: displayEnvironment(display, env), stdio: ['ignore', 'pipe', 'pipe'], detached: true, cwd,
  }), { endSignal }));
}

const lines = (text) => text.split('\n').filter(Boolean);

// The visible windows whose whole title is `name`.
export async function windowIds(display, name = 'brambleton') {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { DISPLAY: display });
  return lines(stdout);
}

// Every visible top-level window of a program, by its WM_CLASS (dialogs included).
export async function windowsOfClass(display, windowClass = 'brambleton') {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--classname', `^${windowClass}$`], { DISPLAY: display });
  return lines(stdout);
}

// On a time-out, says what the screen held instead, and what the app printed if it is given.
// `expectMs`: how long the window is expected to take (a start under Wine takes longer).
export async function waitForWindow(display, name = 'brambleton', timeoutMs = START_MS, app = undefined, expectMs = EXPECT.start) {
  try {
    return await waitFor(async () => (await windowIds(display, name))[0], `the window "${name}"`, { timeout: timeoutMs, expect: expectMs });
  } catch (error) {
    const tree = await run('xwininfo', ['-root', '-tree'], { DISPLAY: display });
    error.message += `\nwindows on ${display}:\n${tree.stdout}${tree.stderr}` + appOutput(app);
    throw error;
  }
}

export const appOutput = (app) => (app ? `\napp output: ${JSON.stringify(app.output())}, exit code ${app.child.exitCode}` : '');

// The X server's own view of a window: its name and size.
export async function windowInfo(display, windowId) {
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

// Asks a window to close as a window manager does (WM_DELETE_WINDOW), once, and waits until it is
// gone or no longer shown: a program takes a close the first time, or the test fails. The request
// goes only to a window that can take it (shown, and saying in WM_PROTOCOLS that it takes
// WM_DELETE_WINDOW).
// `expectMs`: how long the close is expected to take.
export async function closeWindow(display, windowId, { timeoutMs = START_MS, expectMs = EXPECT.step } = {}) {
  await waitFor(() => takesCloseRequests(display, windowId), 'the window to take close requests',
    { timeout: timeoutMs, expect: EXPECT.step });
  await askToClose(display, windowId);
  await waitFor(() => windowGone(display, windowId), 'the window to close', { timeout: timeoutMs, expect: expectMs });
}

async function takesCloseRequests(display, windowId) {
  const { code, stdout } = await run('xprop', ['-id', windowId, 'WM_PROTOCOLS'], { DISPLAY: display });
  return code === 0 && /WM_DELETE_WINDOW/.test(stdout) && !(await windowGone(display, windowId));
}

async function windowGone(display, windowId) {
  const shown = await run('xwininfo', ['-id', windowId], { DISPLAY: display });
  return shown.code !== 0 || !/Map State: IsViewable/.test(shown.stdout);
}

async function askToClose(display, windowId) {
  const script = [
    'import sys',
    'from Xlib import display, protocol, X',
    'd = display.Display()',
    'w = d.create_resource_object("window", int(sys.argv[1]))',
    'proto = d.intern_atom("WM_PROTOCOLS"); delete = d.intern_atom("WM_DELETE_WINDOW")',
    'ev = protocol.event.ClientMessage(window=w, client_type=proto, data=(32, [delete, X.CurrentTime, 0, 0, 0]))',
    // A round trip, not a flush: the X server closes a client whose connection has gone without
    // reading what it sent last, so a request flushed right before the exit is now and then lost.
    'w.send_event(ev, event_mask=0); d.sync()',
  ].join('\n');
  const result = await run('python3', ['-c', script, windowId], { DISPLAY: display });
  if (result.code !== 0) throw new Error(`closing the window failed: ${result.stderr}`);
}
