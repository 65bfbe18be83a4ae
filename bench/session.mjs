// A long session: the app loads both save files and saves them, 100 times over, and its memory
// (summed over the app and its engine processes) is read along the way. Memory must end where it
// settled, not grow with use.
//
//     node bench/session.mjs [--cycles N] [--steps load,save|load|poll] [--binary PATH]   (default 100 cycles)
//
// The app is started by WebKitWebDriver like in the end-to-end tests (the only way it takes
// automation), but the cycles run inside the page, a quarter of them per WebDriver call: every
// WebDriver call leaves memory behind in the web process (measured: "poll" makes ten calls a
// cycle and nothing else), which would hide what the app does. A load hands the page's own
// handleFiles the two files as the file input would (Key.sav and user.dat, two sets that differ
// in money, so each load shows in the form); a save clicks the save button and waits until both
// copies have been handed to the shell. Node waits for them in the Downloads folder and deletes
// them (so that naming costs the same every cycle) before memory is read.
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, startXvfb } from '../tests/support/linux-desktop.mjs';
import { EXPECT, processTree, sleep, waitFor } from '../tests/support/processes.mjs';
import { startDrivenApp } from '../tests/support/webdriver.mjs';
import { APP, BENCH_BUILD, HOME_PREFIX, loadAverage, SCREEN, table } from './lib.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const CYCLES = Number(option('--cycles', 100));
const binary = option('--binary', APP);
// Which steps a cycle takes, to tell which one memory grows with: "poll" only asks the page
// as often as waiting for a load does, for what WebDriver itself costs.
const STEPS = option('--steps', 'load,save').split(',');
const QUIET_MS = 3000;
const SAV_MONEY = 0x148;

function saveFile(money, length) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i++) bytes[i] = (i * 37 + 11) & 0xff;
  if (length > SAV_MONEY) bytes.writeInt32LE(money, SAV_MONEY);
  return bytes;
}

// PSS and USS in MiB over the app's process tree (the driver itself left out), and USS by process.
function memoryOf(driverPid) {
  let pss = 0;
  let uss = 0;
  const byProcess = {};
  for (const pid of processTree(driverPid)) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim().replace(/^WebKit(\w{3}).*/, '$1');
      for (const line of readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n')) {
        const [key, value] = line.split(/\s+/);
        if (key === 'Pss:') pss += Number(value);
        if (key === 'Private_Clean:' || key === 'Private_Dirty:') {
          uss += Number(value);
          byProcess[name] = (byProcess[name] || 0) + Number(value) / 1024;
        }
      }
    } catch {}
  }
  return { pss: pss / 1024, uss: uss / 1024, byProcess };
}

// Runs `count` cycles in the page; resolves null, or what went wrong.
const CYCLES_IN_PAGE = `
  const [files, moneys, first, count, steps, done] = arguments;
  // Each save hands two copies to the shell; they are counted as their requests settle.
  if (!window.__benchHandedOver) {
    window.__benchHandedOver = 0;
    const fetchBefore = window.fetch;
    window.fetch = (url, options) => {
      const answer = fetchBefore(url, options);
      if (String(url).includes('/__download')) answer.finally(() => { window.__benchHandedOver += 1; });
      return answer;
    };
  }
  const until = (check) => new Promise((ready) => {
    const look = () => (check() ? ready() : setTimeout(look, 5));
    look();
  });
  (async () => {
    for (let cycle = first + 1; cycle <= first + count; cycle++) {
      const set = cycle % 2;
      if (steps.includes('load')) {
        await handleFiles([new File([new Uint8Array(files[set][0])], 'Key.sav'),
          new File([new Uint8Array(files[set][1])], 'user.dat')]);
        if (document.getElementById('money').value !== moneys[set]) return 'load ' + cycle + ' did not fill the form';
      }
      if (steps.includes('save')) {
        const target = window.__benchHandedOver + 2;
        document.getElementById('saveBtn').click();
        await until(() => window.__benchHandedOver >= target);
      }
    }
    return null;
  })().then(done, (error) => done(String(error)));
`;

const xvfb = await startXvfb(SCREEN);
const home = makeHome({ prefix: HOME_PREFIX });
const sets = [1234567, 7654321].map((money) => ({ money, dir: join(home.home, `set-${money}`) }));
for (const { money, dir } of sets) {
  mkdirSync(dir);
  writeFileSync(join(dir, 'Key.sav'), saveFile(money, 800));
  writeFileSync(join(dir, 'user.dat'), saveFile(money, 32));
}
const { downloads } = home;

const app = await startDrivenApp({ display: xvfb.display, env: home.env, binary });
const samples = [];
const sample = (label) => samples.push({ label, ...memoryOf(app.driverPid), load: loadAverage() });
try {
  const s = app.session;
  await sleep(QUIET_MS);
  sample('page loaded');
  const started = Date.now();
  await s.command('POST', '/timeouts', { script: 600000 });
  const files = sets.map(({ dir }) => ['Key.sav', 'user.dat'].map((name) => [...readFileSync(join(dir, name))]));
  const chunk = Math.max(1, Math.round(CYCLES / 4));
  if (STEPS.includes('poll')) {
    for (let cycle = 1; cycle <= CYCLES; cycle++) {
      for (let i = 0; i < 10; i++) await s.execute('return document.getElementById("money").value');
      if (cycle % chunk === 0) sample(`after ${cycle} cycles`);
    }
  }
  for (let done = STEPS.includes('poll') ? CYCLES : 0; done < CYCLES;) {
    const count = Math.min(chunk, CYCLES - done);
    const error = await s.executeAsync(CYCLES_IN_PAGE, files, sets.map((set) => String(set.money)), done, count, STEPS);
    if (error) throw new Error(`cycle in the page: ${error}`);
    done += count;
    if (STEPS.includes('save')) {
      await waitFor(() => readdirSync(downloads).length === 2 * count, `the downloads up to cycle ${done}`, { expect: EXPECT.step });
      for (const name of readdirSync(downloads)) rmSync(join(downloads, name));
    }
    sample(`after ${done} cycles`);
  }
  const seconds = (Date.now() - started) / 1000;
  await sleep(QUIET_MS * 2);
  sample(`${(QUIET_MS * 2) / 1000} s later`);

  const first = samples[0];
  const names = Object.keys(first.byProcess);
  const rows = samples.map((m) => [m.label, m.pss.toFixed(1), m.uss.toFixed(1), (m.pss - first.pss).toFixed(1),
    (m.uss - first.uss).toFixed(1), ...names.map((name) => (m.byProcess[name] ?? 0).toFixed(1)), m.load]);
  const settled = samples[1];  // a quarter of the way, once the first cycles' one-off costs are paid
  const last = samples.at(-1);
  console.log([
    `Long session: ${CYCLES} cycles of ${STEPS.join(' + ')} in ${seconds.toFixed(0)} s; memory summed over the app ` +
      'and its engine processes (WebDriver itself not counted)',
    table(['when', 'PSS MiB', 'USS MiB', 'PSS +MiB', 'USS +MiB', ...names.map((name) => `USS ${name}`), 'load average'],
      rows),
    `from ${settled.label} to the end: PSS ${(last.pss - settled.pss).toFixed(1)} MiB, ` +
      `USS ${(last.uss - settled.uss).toFixed(1)} MiB`,
  ].join('\n'));
  writeFileSync(join(BENCH_BUILD, 'session.json'), JSON.stringify(samples, null, 1));
} finally {
  await app.stop();
  await xvfb.stop();
  home.remove();
}
