// What every suite that starts programs needs: children and scratch folders that never outlive the
// test process, programs run to their end, and waiting for a real condition rather than a time.
import { spawn, spawnSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export { sleep };

const WINDOWS = process.platform === 'win32';

// The system's interpreter: a python3 earlier on PATH (pyenv and the like) lacks python3-xlib.
export const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

// What a start may take on a new machine: the disk and font caches cold, the engine's first
// processes, a busy CPU. Waits end as soon as their condition holds, so the bound is generous.
export const START_MS = 60_000;

// What a wait is expected to take at most on a new two-core machine (CI's), by what it waits for.
// A wait still runs to its time-out; one whose condition comes later than expected says so
// (`slow: <what> <ms>`, and in the run's notes), so that a trend shows long before it fails.
export const EXPECT = {
  step: 2_000,    // one step answered: a page's change, a reply, a file written, a window gone
  start: 10_000,  // a program up: its window, its page, its first words
  wine: 30_000,   // a program up under Wine, whose first start in a new prefix sets up its desktop
};

// Waits until `check` gives a true value and returns it; fails after `timeout` ms. `expect` is
// the bound it is expected within (EXPECT), named by every wait.
export async function waitFor(check, what, { timeout = START_MS, expect }) {
  if (!(expect > 0)) throw new Error(`the wait for ${what} names no expected bound`);
  const began = Date.now();
  for (;;) {
    const value = await check();
    if (value) {
      const took = Date.now() - began;
      if (took > expect) noteSlow(what, took);
      return value;
    }
    if (Date.now() - began > timeout) throw new Error(`timed out waiting for ${what} (${timeout} ms)`);
    await sleep(50);
  }
}

// What a run notes beside its results, for the test command's summary: each wait past its
// expected bound, and each program started a second time because Wine failed to start it. Said on
// standard error where it happens, and added to the file BRAMBLETON_TEST_NOTES names.
function note(kind, ...fields) {
  const file = process.env.BRAMBLETON_TEST_NOTES;
  if (file) appendFileSync(file, `${[kind, ...fields].map((f) => String(f).replace(/[\t\n]/g, ' ')).join('\t')}\n`);
}
export function noteSlow(what, ms) {
  process.stderr.write(`slow: ${what} ${ms}\n`);
  note('slow', what, ms);
}
export function noteSecondStart(program, why) {
  process.stderr.write(`second start: ${program} (${why})\n`);
  note('second-start', program, why);
}

// Ends a Windows process and everything it started (the runtime's browser and its helpers), at once.
export function killTree(pid) {
  spawnSync('taskkill', ['/PID', String(pid), '/T', '/F'], { stdio: 'ignore', windowsHide: true });
}

// Every child is killed when the test process ends, whatever happened. Each runs in a process
// group of its own, so whatever it started (the driver's app, the engine's helpers) goes with it.
// A child that ends a tree of its own making (one outside its group) is sent the signal it ends it
// on instead, its `endSignal`. Temporary folders go too, whether the tests passed, failed or were
// interrupted. Both are seen to only once a test process starts a child or makes a folder.
const children = new Map();
const tempDirs = new Set();
let cleanupInstalled = false;

function killAll() {
  for (const [child, signal] of children) {
    if (WINDOWS) killTree(child.pid);
    else try { process.kill(-child.pid, signal); } catch { try { child.kill(signal); } catch {} }
  }
}

function removeTempDirs() {
  for (const dir of tempDirs) rmSync(dir, { recursive: true, force: true });
  tempDirs.clear();
}

function installCleanup() {
  if (cleanupInstalled) return;
  cleanupInstalled = true;
  process.on('exit', () => { killAll(); removeTempDirs(); });
  for (const [signal, number] of [['SIGINT', 2], ['SIGTERM', 15], ['SIGHUP', 1]]) {
    process.once(signal, () => { killAll(); removeTempDirs(); process.exit(128 + number); });
  }
}

export function track(child, { endSignal = 'SIGKILL' } = {}) {
  installCleanup();
  children.set(child, endSignal);
  child.on('exit', () => children.delete(child));
  return child;
}

export function makeTempDir(prefix = 'brambleton-e2e-') {
  installCleanup();
  const dir = mkdtempSync(join(tmpdir(), prefix));
  tempDirs.add(dir);
  return dir;
}

// Removes a folder from makeTempDir before the process ends.
export function removeTempDir(dir) {
  rmSync(dir, { recursive: true, force: true });
  tempDirs.delete(dir);
}

// Stops a tracked child: its process group is asked to end, then killed after a grace period; on
// Windows its whole tree is ended at once.
export async function stop(child) {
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

// The process's environment with `extra` over it; a value of undefined removes the variable.
export function environmentWith(extra = {}) {
  const env = { ...process.env, ...extra };
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
  return env;
}

// Runs a program to its end; resolves with its exit code and its whole output.
export async function run(command, args, env = {}) {
  const child = spawn(command === 'python3' ? PYTHON : command, args, {
    env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  const { exit, wholeOutput } = collectOutput(child);
  const { code } = await exit;
  return { code, ...(await wholeOutput()) };
}

// A started child's output, collected; `exit` resolves with its code, signal and output.
// 'exit' may come before the last of the output is read, and 'close' comes after it, unless a
// process the child started (a daemon it woke) still holds the output open: `wholeOutput` waits
// for 'close', at most `waitMs` once the child has ended.
export function collectOutput(child) {
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const exit = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal, stdout, stderr })));
  const closed = new Promise((done) => child.on('close', () => done({ stdout, stderr })));
  const wholeOutput = async (waitMs = 500) => {
    await exit;
    return Promise.race([closed, sleep(waitMs, undefined, { ref: false }).then(() => ({ stdout, stderr }))]);
  };
  return { child, exit, output: () => ({ stdout, stderr }), wholeOutput, stop: () => stop(child) };
}

export async function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
    server.on('error', fail);
  });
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
