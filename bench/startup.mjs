// Cold start to page loaded, and memory after load: the app, the floor and chromium --app, in
// alternating runs, each in a fresh X server with a fresh home, watched by startwatch.
//
//     node bench/startup.mjs [--runs N] [--settle MS] [--programs app,floor,chromium,app-nocomp,floor-nocomp]
//
// A first, uncounted round warms the file cache and gives each program's reference frame: the
// screen once it has not changed for 8 s. A counted run ends when the screen has been still for
// --settle ms and looks like that frame (see watch/startwatch.cpp); its time is that of the last
// visible change, and its memory is read at that moment, --settle ms after the page was complete.
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import {
  APP, BENCH_BUILD, FLOOR, PAGE_DIR, STARTWATCH, childEnv, loadAverage, makeHome, median, run, startXvfb, table,
} from './lib.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const RUNS = Number(option('--runs', 10));
const SETTLE_MS = Number(option('--settle', 2000));
const CALIBRATION_SETTLE_MS = 8000;

// chromium reads the page over HTTP from 127.0.0.1: fonts from file: URLs are refused as
// cross-origin. The server runs outside the measured process tree.
const TYPES = { '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8', '.woff2': 'font/woff2' };
function startPageServer() {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    try {
      const body = readFileSync(join(PAGE_DIR, path));
      response.writeHead(200, { 'Content-Type': TYPES[extname(path)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// Left as they come, chromium's last visible changes are its own: the warning bar for
// --no-sandbox and the offer to translate the Korean page. --test-type drops the bar, the
// profile's setting drops the offer, and the window gets the app's size and place.
function chromiumCommand(home, port) {
  const profile = join(home, 'chromium-profile');
  mkdirSync(join(profile, 'Default'), { recursive: true });
  writeFileSync(join(profile, 'Default', 'Preferences'), JSON.stringify({ translate: { enabled: false } }));
  return ['chromium', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--test-type', '--window-size=800,600', '--window-position=0,0', `--app=http://127.0.0.1:${port}/index.html`];
}

const PROGRAMS = {
  app: () => [APP],
  floor: () => [FLOOR, PAGE_DIR],
  chromium: chromiumCommand,
};
// Not run by default (--programs): the two WebKit programs without accelerated compositing.
const NO_COMPOSITING = ['env', 'WEBKIT_DISABLE_COMPOSITING_MODE=1'];
const VARIANTS = {
  'app-nocomp': () => [...NO_COMPOSITING, APP],
  'floor-nocomp': () => [...NO_COMPOSITING, FLOOR, PAGE_DIR],
};

async function measure(name, port, watchOptions) {
  const x = await startXvfb();
  const home = makeHome();
  try {
    const command = (PROGRAMS[name] || VARIANTS[name])(home.home, port);
    const result = await run(STARTWATCH, ['--timeout', '30000', ...watchOptions, '--', ...command],
      { env: childEnv(x.display, home.env) });
    if (!result.stdout.trim()) throw new Error(`startwatch gave nothing for ${name}: ${result.stderr}`);
    return JSON.parse(result.stdout);
  } finally {
    await x.stop();
    home.remove();
  }
}

const server = await startPageServer();
const port = server.address().port;
const frames = join(BENCH_BUILD, 'frames');
mkdirSync(frames, { recursive: true });
const names = option('--programs', Object.keys(PROGRAMS).join(',')).split(',');
const runs = Object.fromEntries(names.map((name) => [name, []]));
const loadBefore = loadAverage();

const reference = (name) => join(frames, `${name}.ppm`);
for (const name of names) {
  const calibration = await measure(name, port, ['--settle', String(CALIBRATION_SETTLE_MS), '--frame', reference(name)]);
  if (calibration.outcome !== 'settled') throw new Error(`${name} did not settle: ${JSON.stringify(calibration)}`);
}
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
  };
}

const ratio = (a, b) => (a / b).toFixed(2);
const base = summary.floor || summary['floor-nocomp'];
const rows = names.map((name) => {
  const s = summary[name];
  return [name, `${s.counted}/${s.runs}`, s.first_change_ms.toFixed(0), s.loaded_ms.toFixed(0),
    s.pss_mib.toFixed(1), s.uss_mib.toFixed(1), s.rss_mib.toFixed(1), s.processes,
    base ? ratio(s.loaded_ms, base.loaded_ms) : '-', base ? ratio(s.pss_mib, base.pss_mib) : '-',
    base ? ratio(s.uss_mib, base.uss_mib) : '-'];
});
const lines = [
  `Start-up: medians of ${RUNS} alternating runs; time from exec to the last change on screen that ` +
    `completed the page; memory summed over the process tree ${SETTLE_MS} ms after that`,
  `load average before ${loadBefore}, after ${loadAverage()}`,
  table(['program', 'counted', 'window ms', 'loaded ms', 'PSS MiB', 'USS MiB', 'RSS MiB', 'procs', 'time/floor',
    'PSS/floor', 'USS/floor'], rows),
  `runs measured while other WebKit or chromium processes ran on the machine (they lower PSS): ` +
    names.map((name) => `${name} ${summary[name].runs_beside_foreign_engines}/${summary[name].counted}`).join(', '),
];
const app = summary.app || summary['app-nocomp'];
const { chromium } = summary;
if (app && base) {
  const met = app.loaded_ms <= 1.1 * base.loaded_ms && app.pss_mib <= 1.1 * base.pss_mib;
  lines.push(`app / floor: time ${ratio(app.loaded_ms, base.loaded_ms)}x, PSS ${ratio(app.pss_mib, base.pss_mib)}x ` +
    `(budget <= 1.1x on both: ${met ? 'met' : 'NOT met'})`);
}
if (app && chromium) {
  lines.push(`app / chromium --app: time ${ratio(app.loaded_ms, chromium.loaded_ms)}x, ` +
    `PSS ${ratio(app.pss_mib, chromium.pss_mib)}x`);
}
console.log(lines.join('\n'));
writeFileSync(join(BENCH_BUILD, 'startup.json'), JSON.stringify({ summary, runs }, null, 1));
