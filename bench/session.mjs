// A long session: the app loads both save files and saves them, 100 times over, and its memory
// (summed over the app and its engine processes) is read along the way. Memory must end where it
// settled, not grow with use.
//
//     node bench/session.mjs [--cycles N]   (default 100)
//
// Driven by WebKitWebDriver like the end-to-end tests (the only way the app takes automation).
// Each cycle picks Key.sav and user.dat through the file input (two sets that differ in money, so
// that each load shows in the form), waits for the form, saves, waits for both downloads and
// deletes them (the Downloads folder stays small, so naming costs the same every cycle).
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { APP, BENCH_BUILD, loadAverage, makeHome, sleep, startXvfb, table, waitFor } from './lib.mjs';
import { startDrivenApp } from '../tests/e2e/harness.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const CYCLES = Number(option('--cycles', 100));
const binary = option('--binary', APP);
const QUIET_MS = 3000;
const SAV_MONEY = 0x148;

function saveFile(money, length) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i++) bytes[i] = (i * 37 + 11) & 0xff;
  if (length > SAV_MONEY) bytes.writeInt32LE(money, SAV_MONEY);
  return bytes;
}

function processTree(root) {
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

// PSS and USS in MiB over the app's process tree (the driver itself left out).
function memoryOf(driverPid) {
  let pss = 0;
  let uss = 0;
  const names = [];
  for (const pid of processTree(driverPid)) {
    try {
      names.push(readFileSync(`/proc/${pid}/comm`, 'utf8').trim());
      for (const line of readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n')) {
        const [key, value] = line.split(/\s+/);
        if (key === 'Pss:') pss += Number(value);
        if (key === 'Private_Clean:' || key === 'Private_Dirty:') uss += Number(value);
      }
    } catch {}
  }
  return { pss: pss / 1024, uss: uss / 1024, processes: names.length };
}

const xvfb = await startXvfb();
const home = makeHome();
const sets = [1234567, 7654321].map((money) => ({ money, dir: join(home.home, `set-${money}`) }));
for (const { money, dir } of sets) {
  mkdirSync(dir);
  writeFileSync(join(dir, 'Key.sav'), saveFile(money, 800));
  writeFileSync(join(dir, 'user.dat'), saveFile(money, 32));
}
const downloads = join(home.home, 'Downloads');

const app = await startDrivenApp({ display: xvfb.display, env: home.env, binary });
const samples = [];
const sample = (label) => samples.push({ label, ...memoryOf(app.driverPid), load: loadAverage() });
try {
  const s = app.session;
  await sleep(QUIET_MS);
  sample('page loaded');
  const started = Date.now();
  for (let cycle = 1; cycle <= CYCLES; cycle++) {
    const { money, dir } = sets[cycle % 2];
    await s.sendFiles('#fileInput', [join(dir, 'Key.sav'), join(dir, 'user.dat')]);
    await waitFor(() => s.execute('return document.getElementById("money").value === arguments[0]', String(money)),
      `the form after load ${cycle}`);
    await s.execute('document.getElementById("saveBtn").click()');  // the toast of the last save may cover it
    await waitFor(() => readdirSync(downloads).length === 2, `both downloads of save ${cycle}`);
    for (const name of readdirSync(downloads)) rmSync(join(downloads, name));
    if (cycle === 1 || cycle % 25 === 0) sample(`after ${cycle} loads and saves`);
  }
  const seconds = (Date.now() - started) / 1000;
  await sleep(QUIET_MS * 2);
  sample(`${(QUIET_MS * 2) / 1000} s later`);

  const first = samples[0];
  const rows = samples.map((m) => [m.label, m.pss.toFixed(1), m.uss.toFixed(1), (m.pss - first.pss).toFixed(1),
    (m.uss - first.uss).toFixed(1), m.processes, m.load]);
  const settled = samples.find((m) => m.label === 'after 25 loads and saves') || samples[1];
  const last = samples.at(-1);
  console.log([
    `Long session: ${CYCLES} loads and saves of both files in ${seconds.toFixed(0)} s; memory summed over the app ` +
      'and its engine processes (WebDriver itself not counted)',
    table(['when', 'PSS MiB', 'USS MiB', 'PSS +MiB', 'USS +MiB', 'procs', 'load average'], rows),
    `from ${settled.label} to the end: PSS ${(last.pss - settled.pss).toFixed(1)} MiB, ` +
      `USS ${(last.uss - settled.uss).toFixed(1)} MiB`,
  ].join('\n'));
  writeFileSync(join(BENCH_BUILD, 'session.json'), JSON.stringify(samples, null, 1));
} finally {
  await app.stop();
  await xvfb.stop();
  home.remove();
}
