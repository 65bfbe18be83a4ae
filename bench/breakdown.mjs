// Where the start-up time goes: each step of a cold start, as a median over alternating runs of
// the WebKit programs (the app and the floor; another build with app@DIR).
//
//     node bench/breakdown.mjs [--runs N] [--programs app,floor] [--cores N]
//
// With --cores N the programs' process trees run on the first N cores (taskset), as in startup.mjs.
//
// Two tools measure, on one clock (CLOCK_MONOTONIC, time zero just before the program is forked):
// - startwatch, the screen: the first visible change (the window), the first change after the page
//   was committed (the page's first paint) and the last one (the finished page);
// - startprobe, a library preloaded into the program and, through the environment the engine
//   passes on, into its engine processes: each process's start (its libraries loaded), GTK ready,
//   the web context made, the window mapped, the page committed, each file served, load finished.
// The probe only wraps calls the program makes anyway; its own cost is a few lines written per run.
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BENCH_BUILD, cpuListOf, loadAverage, median, table } from './lib.mjs';
import { measure, recordReferenceFrames, startPageServer } from './programs.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const RUNS = Number(option('--runs', 5));
const SETTLE_MS = 2000;
const PROBE = join(BENCH_BUILD, 'libstartprobe.so');
const CPUS = option('--cores', undefined) === undefined ? undefined : cpuListOf(Number(option('--cores')));

// One step: its name, the tool that saw it, and how to find it in a run.
const STEPS = [
  ['process start (libraries loaded)', 'probe', (m) => m.first('process-start', 'ui')],
  ['GTK ready', 'probe', (m) => m.first('gtk-ready', 'ui')],
  ['web context made', 'probe', (m) => m.first('context-made', 'ui')],
  ['network process spawned', 'probe', (m) => m.first('spawn', 'ui', 'WebKitNetworkProcess')],
  ['web view made', 'probe', (m) => m.first('view-made', 'ui')],
  ['load asked for', 'probe', (m) => m.first('load-requested', 'ui')],
  ['web process spawned', 'probe', (m) => m.first('spawn', 'ui', 'WebKitWebProcess')],
  ['window made', 'probe', (m) => m.first('window-made', 'ui')],
  ['event loop entered', 'probe', (m) => m.first('main-loop', 'ui')],
  ['window mapped', 'probe', (m) => m.first('window-mapped', 'ui')],
  ['window on screen (first visible change)', 'screen', (m) => m.screen.first_change_ms],
  ['network process started', 'probe', (m) => m.first('process-start', 'WebKitNetworkProcess')],
  ['web process started', 'probe', (m) => m.first('process-start', 'WebKitWebProcess')],
  ['page served', 'probe', (m) => m.first('served', 'ui', '/index.html')],
  ['page committed', 'probe', (m) => m.first('page-committed', 'ui')],
  ['page first painted on screen', 'screen', (m) => m.firstChangeAfter(m.first('page-committed', 'ui'))],
  ['fonts in (last font served)', 'probe', (m) => m.last('served', 'ui', '.woff2')],
  ['load finished', 'probe', (m) => m.first('load-finished', 'ui')],
  ['last paint (page loaded)', 'screen', (m) => m.screen.loaded_ms],
];

function marksOf(logPath, screen) {
  const t0 = screen.t0_monotonic_ns;
  const events = existsSync(logPath) ? readFileSync(logPath, 'utf8').trim().split('\n').map((line) => {
    const [ns, pid, name, event, detail = ''] = line.split(' ');
    return { ms: (Number(ns) - t0) / 1e6, pid, name, event, detail };
  }).filter((e) => e.name !== 'startwatch') : [];
  // The program's own process is the first one marked.
  const uiPid = events.find((e) => e.event === 'process-start')?.pid;
  const matching = (event, who, detail) => events.filter((e) => e.event === event &&
    (who === 'ui' ? e.pid === uiPid : e.name.startsWith(who.slice(0, 15))) && (!detail || e.detail.endsWith(detail)));
  return {
    screen,
    first: (event, who, detail) => matching(event, who, detail)[0]?.ms,
    last: (event, who, detail) => matching(event, who, detail).at(-1)?.ms,
    firstChangeAfter: (ms) => (ms === undefined ? undefined : screen.change_times_ms.find((t) => t > ms)),
  };
}

const server = await startPageServer();
const port = server.address().port;
const names = option('--programs', 'app,floor').split(',');
const loadBefore = loadAverage();
const reference = await recordReferenceFrames(names, port);
const runs = Object.fromEntries(names.map((name) => [name, []]));
for (let i = 1; i <= RUNS; i++) {
  for (const name of names) {
    const log = join(tmpdir(), `startprobe-${process.pid}-${name.replace(/\W+/g, '_')}-${i}.log`);
    const screen = await measure(name, port, ['--settle', String(SETTLE_MS), '--reference', reference(name)],
      { STARTPROBE_LOG: log, LD_PRELOAD: PROBE }, CPUS);
    if (screen.outcome === 'settled') runs[name].push(marksOf(log, screen));
    rmSync(log, { force: true });
    process.stderr.write(`run ${i} ${name}: ${screen.outcome}, loaded ${screen.loaded_ms} ms (load ${loadAverage()})\n`);
  }
}
server.close();

const cell = (values) => {
  const seen = values.filter((v) => v !== undefined);
  return seen.length ? median(seen).toFixed(0) : '-';
};
const rows = STEPS.map(([step, tool, find]) => [step, tool, ...names.map((name) => cell(runs[name].map(find)))]);
console.log([
  `Start-up breakdown${CPUS ? ` on cores ${CPUS}` : ''}: ms from exec, medians of ${RUNS} alternating runs (counted: ` +
    `${names.map((name) => `${name} ${runs[name].length}`).join(', ')}); load average before ${loadBefore}, ` +
    `after ${loadAverage()}`,
  table(['step', 'seen by', ...names], rows),
].join('\n'));
