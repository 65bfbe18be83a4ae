// Bridge round trip: invoke('greet') in the app against the same engine's bare round trip for
// the same transport (bench/floor/echo.cpp), measured inside the page with performance.now(),
// driven by WebKitWebDriver. Rounds alternate between the two programs.
//
//     node bench/bridge.mjs [--calls N] [--rounds R]   (defaults 1000 and 10)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, startXvfb } from '../tests/support/linux-desktop.mjs';
import { sleep } from '../tests/support/processes.mjs';
import { startDrivenApp } from '../tests/support/webdriver.mjs';
import { APP, BENCH_BUILD, ECHO, HOME_PREFIX, loadAverage, median, quantile, SCREEN, table } from './lib.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const CALLS = option('--calls', 1000);
const ROUNDS = option('--rounds', 10);
const WARMUP = 100;      // calls made first in every round and not counted
const QUIET_MS = 3000;   // after the page is complete, so that its own start-up work is over

// The page under WebKitWebDriver, started the way the end-to-end tests start the app.
async function drive(binary, display, home, body) {
  const app = await startDrivenApp({ display, env: home.env, binary });
  try {
    await app.session.command('POST', '/timeouts', { script: 600000 });
    await sleep(QUIET_MS);
    return await body({
      execute: (script, ...args) => app.session.execute(script, ...args),
      executeAsync: (script, ...args) => app.session.executeAsync(script, ...args),
    });
  } catch (error) {
    throw new Error(`${error.message}\n${app.log()}`);
  } finally {
    await app.stop();
  }
}

// Runs in the page. WebKit coarsens performance.now() to whole milliseconds (on a regular grid),
// too coarse for one call, so each duration is resolved below the step by clock interpolation:
// the call starts right on a tick of the clock (spun for), and once it has settled the rest of
// the tick it ended in is timed by spinning to the next tick and counting loop turns, at a
// rate calibrated on whole ticks. A spin that the scheduler broke up (the next tick came late)
// is not trusted: that call counts the middle of its tick, and such calls are counted. As a
// cross-check the same number of calls runs once more back to back, timed only as a whole:
// its mean needs no interpolation.
const MEASURE = `
  const [calls, warmup, kind, done] = arguments;
  const body = { name: 'bench' };
  const call = kind === 'app'
    ? () => window.__SHELL__.core.invoke('greet', body)
    : () => fetch('echo://ipc.localhost/echo', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body), cache: 'no-store', mode: 'cors' }).then((response) => response.text());
  const now = () => performance.now();
  // Spins until the clock moves on: the new reading, and the loop turns it took.
  const nextTick = () => {
    const from = now();
    let turns = 0;
    let reading;
    while ((reading = now()) === from) turns++;
    return [reading, turns];
  };
  const calibrate = (ticks) => {
    nextTick();
    const turns = [];
    let step = Infinity;
    for (let i = 0, last = now(); i < ticks; i++) {
      const [reading, count] = nextTick();
      step = Math.min(step, reading - last);
      last = reading;
      turns.push(count);
    }
    turns.sort((a, b) => a - b);
    return { turnsPerStep: turns[turns.length >> 1], step };
  };
  (async () => {
    calibrate(200);   // lets the engine compile the loop before it is trusted
    let clock = calibrate(50);
    const first = await call();
    for (let i = 1; i < warmup; i++) await call();
    const times = new Array(calls);
    let broken = 0;
    for (let i = 0; i < calls; i++) {
      if (i % 100 === 99) clock = calibrate(10);
      const [start] = nextTick();
      await call();
      const end = now();
      const [next, turns] = nextTick();
      let rest = 0.5;
      if (next - end < 1.5 * clock.step) rest = Math.max(0, 1 - turns / clock.turnsPerStep);
      else broken++;
      times[i] = end - start + rest * clock.step;
    }
    const wholeStart = now();
    for (let i = 0; i < calls; i++) await call();
    const wholeMean = (now() - wholeStart) / calls;
    done({ times, step: clock.step, turnsPerStep: clock.turnsPerStep, broken, wholeMean, first });
  })().catch((error) => done({ error: String(error) }));`;

const PROGRAMS = { app: APP, echo: ECHO };

const x = await startXvfb(SCREEN);
const home = makeHome({ prefix: HOME_PREFIX });
const rounds = { app: [], echo: [] };
const loadBefore = loadAverage();
try {
  for (let round = 1; round <= ROUNDS; round++) {
    for (const [kind, binary] of Object.entries(PROGRAMS)) {
      const result = await drive(binary, x.display, home, ({ executeAsync }) =>
        executeAsync(MEASURE, CALLS, WARMUP, kind));
      if (result.error) throw new Error(`${kind}: ${result.error}`);
      const entry = { median_ms: median(result.times), p99_ms: quantile(result.times, 0.99),
        mean_ms: result.times.reduce((a, b) => a + b, 0) / result.times.length, whole_mean_ms: result.wholeMean,
        step_ms: result.step, turns_per_step: result.turnsPerStep, broken: result.broken,
        reply: result.first, times: result.times };
      rounds[kind].push(entry);
      process.stderr.write(`round ${round} ${kind}: median ${entry.median_ms.toFixed(3)} ms, ` +
        `p99 ${entry.p99_ms.toFixed(3)} ms, mean ${entry.mean_ms.toFixed(3)} ms, back to back ` +
        `${entry.whole_mean_ms.toFixed(3)} ms; clock step ${entry.step_ms} ms = ${entry.turns_per_step} turns, ` +
        `${entry.broken} spins broken (load ${loadAverage()})\n`);
    }
  }
} finally {
  await x.stop();
  home.remove();
}

const summary = Object.fromEntries(Object.entries(rounds).map(([kind, list]) => [kind, {
  median_ms: median(list.map((r) => r.median_ms)),
  p99_ms: median(list.map((r) => r.p99_ms)),
  mean_ms: median(list.map((r) => r.mean_ms)),
  whole_mean_ms: median(list.map((r) => r.whole_mean_ms)),
  step_ms: Math.min(...list.map((r) => r.step_ms)),
  reply: list[0].reply,
}]));
const { app, echo } = summary;
const ratio = (a, b) => (a / b).toFixed(2);
const met = app.median_ms <= 1.2 * echo.median_ms && app.p99_ms <= 1.2 * echo.p99_ms && app.median_ms < 0.5;
console.log([
  `Bridge round trip: ${CALLS} sequential awaited calls per round after ${WARMUP} uncounted, ${ROUNDS} alternating ` +
    `rounds; each figure is the median of its per-round values; load average before ${loadBefore}, after ${loadAverage()}`,
  table(['transport', 'median ms', 'p99 ms', 'mean ms', 'back to back ms', 'median/echo', 'p99/echo'], [
    ['invoke(greet)', app.median_ms.toFixed(3), app.p99_ms.toFixed(3), app.mean_ms.toFixed(3),
      app.whole_mean_ms.toFixed(3), ratio(app.median_ms, echo.median_ms), ratio(app.p99_ms, echo.p99_ms)],
    ['echo', echo.median_ms.toFixed(3), echo.p99_ms.toFixed(3), echo.mean_ms.toFixed(3),
      echo.whole_mean_ms.toFixed(3), '1.00', '1.00'],
  ]),
  `performance.now() step in the page: ${app.step_ms.toFixed(3)} ms (app), ${echo.step_ms.toFixed(3)} ms (echo); per-call times ` +
    `interpolated below it, "back to back" is the mean of the same number of calls timed as a whole`,
  `first replies: app ${JSON.stringify(app.reply)}, echo ${JSON.stringify(echo.reply)}`,
  `app / echo: median ${ratio(app.median_ms, echo.median_ms)}x, p99 ${ratio(app.p99_ms, echo.p99_ms)}x; ` +
    `budget <= 1.2x and median < 0.5 ms: ${met ? 'met' : 'NOT met'}`,
].join('\n'));
writeFileSync(join(BENCH_BUILD, 'bridge.json'), JSON.stringify({ summary, rounds }, null, 1));
