// Cold start to page loaded, and memory after load: the app, the floor and chromium --app, in
// alternating runs, each in a fresh X server with a fresh home, watched by startwatch.
//
//     node bench/startup.mjs [--runs N] [--settle MS] [--programs app,floor,chromium,app-nocomp,floor-nocomp]
//     node bench/startup.mjs --programs app,app@build-before,floor,chromium   # another build beside this one
//
// A first, uncounted round warms the file cache and gives each program's reference frame: the
// screen once it has not changed for 8 s. A counted run ends when the screen has been still for
// --settle ms and looks like that frame (see watch/startwatch.cpp); its time is that of the last
// visible change, and its memory is read at that moment, --settle ms after the page was complete.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BENCH_BUILD, loadAverage, median, table } from './lib.mjs';
import { PROGRAMS, measure, recordReferenceFrames, startPageServer } from './programs.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const RUNS = Number(option('--runs', 10));
const SETTLE_MS = Number(option('--settle', 2000));

const server = await startPageServer();
const port = server.address().port;
const names = option('--programs', Object.keys(PROGRAMS).join(',')).split(',');
const runs = Object.fromEntries(names.map((name) => [name, []]));
const loadBefore = loadAverage();

const reference = await recordReferenceFrames(names, port);
for (let i = 1; i <= RUNS; i++) {
  for (const name of names) {
    const result = await measure(name, port, ['--settle', String(SETTLE_MS), '--reference', reference(name)]);
    runs[name].push(result);
    process.stderr.write(`run ${i} ${name}: ${result.outcome}, loaded ${result.loaded_ms} ms, ` +
      `PSS ${(result.pss_kb / 1024).toFixed(1)} MiB, ${result.foreign_engine_processes} foreign engine processes ` +
      `(load ${loadAverage()})\n`);
  }
}
server.close();

// The commonest value and how many runs had it: "#1a0800 10/10".
function mostCommon(values) {
  const counts = new Map();
  for (const value of values) counts.set(value, (counts.get(value) || 0) + 1);
  const [value, count] = [...counts].sort((a, b) => b[1] - a[1])[0] || ['-', 0];
  return `${value} ${count}/${values.length}`;
}
// A first frame is dark when no channel in the middle of the window is above a quarter.
const isDark = (colour) => /^#[0-3][0-9a-f][0-3][0-9a-f][0-3][0-9a-f] /.test(colour);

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

const ratio = (a, b) => (a / b).toFixed(2);
const base = summary.floor || summary['floor-nocomp'];
const rows = names.map((name) => {
  const s = summary[name];
  return [name, `${s.counted}/${s.runs}`, s.first_change_ms.toFixed(0), s.loaded_ms.toFixed(0),
    s.pss_mib.toFixed(1), s.uss_mib.toFixed(1), s.rss_mib.toFixed(1), s.processes,
    base ? ratio(s.loaded_ms, base.loaded_ms) : '-', base ? ratio(s.pss_mib, base.pss_mib) : '-',
    base ? ratio(s.uss_mib, base.uss_mib) : '-', s.first_frame];
});
const lines = [
  `Start-up: medians of ${RUNS} alternating runs; time from exec to the last change on screen that ` +
    `completed the page; memory summed over the process tree ${SETTLE_MS} ms after that`,
  `load average before ${loadBefore}, after ${loadAverage()}`,
  table(['program', 'counted', 'window ms', 'loaded ms', 'PSS MiB', 'USS MiB', 'RSS MiB', 'procs', 'time/floor',
    'PSS/floor', 'USS/floor', 'first frame'], rows),
  `runs measured while other WebKit or chromium processes ran on the machine (they lower PSS): ` +
    names.map((name) => `${name} ${summary[name].runs_beside_foreign_engines}/${summary[name].counted}`).join(', '),
];
const app = summary.app || summary['app-nocomp'];
const { chromium } = summary;
const verdict = (value, limit) => `${value.toFixed(2)}x (<= ${limit}x: ${value <= limit ? 'met' : 'NOT met'})`;
if (app && base) {
  lines.push(`app / floor: time ${verdict(app.loaded_ms / base.loaded_ms, 0.45)}, ` +
    `PSS ${ratio(app.pss_mib, base.pss_mib)}x, USS ${ratio(app.uss_mib, base.uss_mib)}x`);
}
if (app && chromium) {
  lines.push(`app / chromium --app: time ${verdict(app.loaded_ms / chromium.loaded_ms, 0.5)}, ` +
    `PSS ${verdict(app.pss_mib / chromium.pss_mib, 0.6)}, USS ${verdict(app.uss_mib / chromium.uss_mib, 0.6)}`);
}
if (app) {
  lines.push(`app's first visible frame, middle of the window: ${app.first_frame} ` +
    `(${isDark(app.first_frame) ? 'dark' : 'NOT dark'})`);
}
console.log(lines.join('\n'));
writeFileSync(join(BENCH_BUILD, 'startup.json'), JSON.stringify({ summary, runs }, null, 1));
