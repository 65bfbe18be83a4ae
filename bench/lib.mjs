// What both benchmarks share: paths, Xvfb, private homes, child processes that never outlive us,
// and the statistics.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const ROOT = resolve(import.meta.dirname, '..');
export const APP_BUILD = process.env.BRAMBLETON_BUILD_DIR || join(ROOT, 'build');
export const BENCH_BUILD = process.env.BENCH_BUILD_DIR || join(ROOT, 'build-bench');
export const APP = join(APP_BUILD, 'brambleton');
export const FLOOR = join(BENCH_BUILD, 'floor');
export const ECHO = join(BENCH_BUILD, 'echo');
export const STARTWATCH = join(BENCH_BUILD, 'startwatch');
export const PAGE_DIR = join(ROOT, 'src');

export { sleep };

// Every child we start is ended when we end, however we end.
const children = new Set();
export function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}
function killAll(signal) {
  for (const child of children) {
    try { process.kill(-child.pid, signal); } catch { try { child.kill(signal); } catch {} }
  }
}
process.on('exit', () => killAll('SIGKILL'));
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    killAll('SIGTERM');   // startwatch ends its program's tree on SIGTERM
    setTimeout(() => process.exit(130), 4000).unref();
  });
}

// Stops a detached child: SIGTERM to its group, SIGKILL after a grace period.
export async function stop(child, graceMs = 3000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((done) => child.once('exit', done));
  try { process.kill(-child.pid, 'SIGTERM'); } catch { child.kill('SIGTERM'); }
  await Promise.race([exited, sleep(graceMs)]);
  if (child.exitCode === null && child.signalCode === null) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch {}
    await exited;
  }
}

export async function waitFor(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// A fresh X server; its screen is what startwatch reads.
export async function startXvfb() {
  for (let display = 200 + (process.pid % 40); display < 400; display++) {
    if (existsSync(`/tmp/.X11-unix/X${display}`) || existsSync(`/tmp/.X${display}-lock`)) continue;
    const child = track(spawn('Xvfb', [`:${display}`, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], {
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

// A private, empty home for one run: no caches, no profile, no settings of the user's.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'brambleton-bench-'));
  for (const dir of ['config', 'data', 'cache', 'Downloads']) mkdirSync(join(home, dir));
  writeFileSync(join(home, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${join(home, 'Downloads')}"\n`);
  return {
    home,
    env: { HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache') },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

export function childEnv(display, extra = {}) {
  const env = { ...process.env, DISPLAY: display, ...extra };
  for (const key of ['WEBKIT_INSPECTOR_SERVER', 'XDG_RUNTIME_DIR', 'DBUS_SESSION_BUS_ADDRESS']) delete env[key];
  return env;
}

// Runs a command to its end; resolves its code and output.
export function run(command, args, options = {}) {
  return new Promise((done, fail) => {
    const child = track(spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], detached: true, ...options }));
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', fail);
    child.on('exit', (code) => done({ code, stdout, stderr }));
  });
}

export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const position = (sorted.length - 1) * q;
  const low = Math.floor(position);
  const high = Math.ceil(position);
  return sorted[low] + (sorted[high] - sorted[low]) * (position - low);
}
export const median = (values) => quantile(values, 0.5);

export function table(header, rows) {
  const cells = [header, ...rows].map((row) => row.map(String));
  const widths = header.map((_, i) => Math.max(...cells.map((row) => row[i].length)));
  const line = (row) => row.map((cell, i) => (i === 0 ? cell.padEnd(widths[i]) : cell.padStart(widths[i]))).join('  ');
  return [line(cells[0]), widths.map((w) => '-'.repeat(w)).join('  '), ...cells.slice(1).map(line)].join('\n');
}

export const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
