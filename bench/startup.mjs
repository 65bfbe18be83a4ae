// Cold start to page loaded, and memory after load: the app, the floor and chromium --app, in
// alternating runs, each in a fresh X server with a fresh home, watched by startwatch.
//
//     node bench/startup.mjs [--runs N] [--settle MS] [--programs app,floor,chromium,app-nocomp,floor-nocomp]
//     node bench/startup.mjs --programs app,app@build-before,floor,chromium   # another build beside this one
//     node bench/startup.mjs --cores 1,2,4 --programs app,chromium   # each set of runs on that many cores
//     node bench/startup.mjs --cores all                             # 1, 2, 4, … up to the machine's count
//
// With --cores, the measured programs' process trees are pinned (taskset) to the first N cores this
// process may use, N taking each value of the list in turn; the X server, startwatch and the page
// server are not. Each count gets its own alternating runs and table, and a last table holds the
// figures of every count side by side, with each app's time and memory against chromium's.
// A first, uncounted round warms the file cache and gives each program's reference frame: the
// screen once it has not changed for 8 s. A counted run ends when the screen has been still for
// --settle ms and looks like that frame (see watch/startwatch.cpp); its time is that of the last
// visible change, and its memory is read at that moment, --settle ms after the page was complete.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BENCH_BUILD, coreCountsUpToMachine, cpuListOf, loadAverage, median, table } from './lib.mjs';
import { PROGRAMS, measure, recordReferenceFrames, startPageServer } from './programs.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const RUNS = Number(option('--runs', 10));
const SETTLE_MS = Number(option('--settle', 2000));

const coresOption = option('--cores', undefined);
const coreCounts = coresOption === undefined ? [undefined]
  : coresOption === 'all' ? coreCountsUpToMachine() : coresOption.split(',').map(Number);

const server = await startPageServer();
const port = server.address().port;
const names = option('--programs', Object.keys(PROGRAMS).join(',')).split(',');
const reference = await recordReferenceFrames(names, port);

// The commonest value and how many runs had it: "#1a0800 10/10".
function mostCommon(values) {
  const counts = new Map();
  for (const value of values) counts.set(value, (counts.get(value) || 0) + 1);
  const [value, count] = [...counts].sort((a, b) => b[1] - a[1])[0] || ['-', 0];
  return `${value} ${count}/${values.length}`;
}
// A first frame is dark when no channel in the middle of the window is above a quarter.
const isDark = (colour) => /^#[0-3][0-9a-f][0-3][0-9a-f][0-3][0-9a-f] /.test(colour);
const ratio = (a, b) => (a / b).toFixed(2);
const verdict = (value, limit) => `${value.toFixed(2)}x (<= ${limit}x: ${value <= limit ? 'met' : 'NOT met'})`;
// The start-up work's goal for the app against chromium --app, by the number of cores.
const timeGoal = (cores) => (cores === undefined || cores === 1 ? 0.5 : cores === 2 ? 0.6 : 0.75);
const isApp = (name) => name === 'app' || name === 'app-nocomp' || name.startsWith('app@');

// RUNS alternating runs of every program, pinned to `cores` cores when given: the medians by program.
async function measureSet(cores) {
  const cpus = cores === undefined ? undefined : cpuListOf(cores);
  const runs = Object.fromEntries(names.map((name) => [name, []]));
  const loadBefore = loadAverage();
  for (let i = 1; i <= RUNS; i++) {
    for (const name of names) {
      const result = await measure(name, port, ['--settle', String(SETTLE_MS), '--reference', reference(name)], {}, cpus);
      runs[name].push(result);
      process.stderr.write(`${cpus ? `cores ${cpus}, ` : ''}run ${i} ${name}: ${result.outcome}, loaded ${result.loaded_ms} ms, ` +
        `PSS ${(result.pss_kb / 1024).toFixed(1)} MiB, ${result.foreign_engine_processes} foreign engine processes ` +
        `(load ${loadAverage()})\n`);
    }
  }
  const summary = {};
  for (const name of names) {
    const good = runs[name].filter((r) => r.outcome === 'settled');
    summary[name] = {
      runs: runs[name].length,
      counted: good.length,
      loaded_ms: median(good.map((r) => r.loaded_ms)),
      first_change_ms: median(good.map((r) => r.first_change_ms)),
      pss_mib: median(good.map((r) => r.pss_kb / 1024)),
      rss_mib: median(good.map((r) => r.rss_kb / 1024)),
      uss_mib: median(good.map((r) => r.uss_kb / 1024)),
      processes: median(good.map((r) => r.processes.length)),
      runs_beside_foreign_engines: good.filter((r) => r.foreign_engine_processes > 0).length,
      first_frame: mostCommon(good.map((r) => r.first_frame_colour)),
    };
  }
  return { cores, cpus, runs, summary, loadBefore, loadAfter: loadAverage() };
}

function report({ cores, cpus, summary, loadBefore, loadAfter }) {
  const base = summary.floor || summary['floor-nocomp'];
  const rows = names.map((name) => {
    const s = summary[name];
    return [name, `${s.counted}/${s.runs}`, s.first_change_ms.toFixed(0), s.loaded_ms.toFixed(0),
      s.pss_mib.toFixed(1), s.uss_mib.toFixed(1), s.rss_mib.toFixed(1), s.processes,
      base ? ratio(s.loaded_ms, base.loaded_ms) : '-', base ? ratio(s.pss_mib, base.pss_mib) : '-',
      base ? ratio(s.uss_mib, base.uss_mib) : '-', s.first_frame];
  });
  const lines = [
    `Start-up${cpus ? ` on ${cores} core${cores > 1 ? 's' : ''} (${cpus})` : ''}: medians of ${RUNS} alternating runs; ` +
      `time from exec to the last change on screen that completed the page; memory summed over the process tree ` +
      `${SETTLE_MS} ms after that`,
    `load average before ${loadBefore}, after ${loadAfter}`,
    table(['program', 'counted', 'window ms', 'loaded ms', 'PSS MiB', 'USS MiB', 'RSS MiB', 'procs', 'time/floor',
      'PSS/floor', 'USS/floor', 'first frame'], rows),
    `runs measured while other WebKit or chromium processes ran on the machine (they lower PSS): ` +
      names.map((name) => `${name} ${summary[name].runs_beside_foreign_engines}/${summary[name].counted}`).join(', '),
  ];
  const app = summary.app || summary['app-nocomp'];
  const { chromium } = summary;
  if (app && base) {
    lines.push(`app / floor: time ${verdict(app.loaded_ms / base.loaded_ms, 0.45)}, ` +
      `PSS ${ratio(app.pss_mib, base.pss_mib)}x, USS ${ratio(app.uss_mib, base.uss_mib)}x`);
  }
  if (app && chromium) {
    lines.push(`app / chromium --app: time ${verdict(app.loaded_ms / chromium.loaded_ms, timeGoal(cores))}, ` +
      `PSS ${verdict(app.pss_mib / chromium.pss_mib, 0.6)}, USS ${verdict(app.uss_mib / chromium.uss_mib, 0.6)}`);
  }
  if (app) {
    lines.push(`app's first visible frame, middle of the window: ${app.first_frame} ` +
      `(${isDark(app.first_frame) ? 'dark' : 'NOT dark'})`);
  }
  return lines.join('\n');
}

// Every count of cores side by side: each program's loaded time, and each app against chromium.
function perCoreTable(sets) {
  const apps = names.filter(isApp);
  const header = ['cores', ...names.map((name) => `${name} ms`)];
  if (names.includes('chromium')) {
    for (const name of apps) header.push(`${name}/chromium time`, 'PSS', 'USS');
    header.push('time goal');
  }
  const rows = sets.map(({ cores, summary }) => {
    const row = [cores, ...names.map((name) => summary[name].loaded_ms.toFixed(0))];
    if (names.includes('chromium')) {
      const { chromium } = summary;
      for (const name of apps) {
        const s = summary[name];
        row.push(ratio(s.loaded_ms, chromium.loaded_ms), ratio(s.pss_mib, chromium.pss_mib), ratio(s.uss_mib, chromium.uss_mib));
      }
      const app = summary.app || summary[apps[0]];
      row.push(app ? `<= ${timeGoal(cores)}: ${app.loaded_ms / chromium.loaded_ms <= timeGoal(cores) ? 'met' : 'NOT met'}` : '-');
    }
    return row;
  });
  return [`Start-up by the number of cores the programs ran on: loaded ms (medians of ${RUNS} alternating runs ` +
    `each) and the ratios against chromium --app`, table(header, rows)].join('\n');
}

const sets = [];
for (const cores of coreCounts) {
  const set = await measureSet(cores);
  sets.push(set);
  console.log(report(set));
  console.log();
}
server.close();
if (coresOption !== undefined) console.log(perCoreTable(sets));
const written = coresOption === undefined ? { summary: sets[0].summary, runs: sets[0].runs }
  : { sets: sets.map(({ cores, cpus, summary, runs }) => ({ cores, cpus, summary, runs })) };
writeFileSync(join(BENCH_BUILD, 'startup.json'), JSON.stringify(written, null, 1));
