// What the benchmarks share beyond tests/support/ (the display, private homes, children that never
// outlive the run, waiting for real conditions, all of which they take from there): their paths,
// the screen they are watched on, and the statistics.
import { readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';

import { APP, ROOT } from '../tests/support/app.mjs';

export { APP, ROOT };
export const BENCH_BUILD = process.env.BENCH_BUILD_DIR || join(ROOT, 'build-bench');
export const FLOOR = join(BENCH_BUILD, 'floor');
export const ECHO = join(BENCH_BUILD, 'echo');
export const STARTWATCH = join(BENCH_BUILD, 'startwatch');
export const PAGE_DIR = join(ROOT, 'src');

// startwatch reads and hashes the whole screen after every drawing: a small one, the same for every
// program and every run, keeps that cheap and the figures comparable from run to run.
export const SCREEN = { width: 1024, height: 768 };
// Each run's private home is named for the bench, so a leftover one shows whose it is.
export const HOME_PREFIX = 'brambleton-bench-';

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

// The cores this process may run on, from the kernel's list ("0-7,12"), in order.
export function allowedCpus() {
  const list = readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(\S+)/m)[1];
  return list.split(',').flatMap((range) => {
    const [low, high = low] = range.split('-').map(Number);
    return Array.from({ length: high - low + 1 }, (_, i) => low + i);
  });
}

// The first `count` of them, as taskset reads a list.
export const cpuListOf = (count) => allowedCpus().slice(0, count).join(',');

// 1, 2, 4, 8, … up to the machine's count, which always ends the list.
export function coreCountsUpToMachine() {
  const most = Math.min(allowedCpus().length, availableParallelism());
  const counts = [];
  for (let count = 1; count < most; count *= 2) counts.push(count);
  return [...counts, most];
}
