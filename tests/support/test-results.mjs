// What a run of the suites says of each test, read from the logs scripts/test.sh keeps: node's TAP
// (tests nested in groups, each ending in "ok" or "not ok") and CTest's result lines. Used by the
// test command to name the failing tests of a run and where their logs are, and to count the
// passes of each test over repeated runs (--repeat).
//
//   node tests/support/test-results.mjs failures LOG...   each failing test, with the log it is in
//   node tests/support/test-results.mjs tally RUNS LOG... each test's passes out of RUNS, and the
//                                                         logs of its failures
import { readFileSync } from 'node:fs';

// The tests of a node:test TAP log that hold no others, by their whole name ("group › test"), with
// whether each passed; skipped ones are left out. A group whose own code failed (a `before` that
// threw) counts as a failed test of its own.
export function tapResults(text) {
  const results = [];
  const names = [];     // the open subtests' names, by depth
  const nested = [];    // whether a subtest at that depth had results below it
  for (const line of text.split('\n')) {
    const subtest = /^((?: {4})*)# Subtest: (.*)$/.exec(line);
    if (subtest) {
      const depth = subtest[1].length / 4;
      names.length = depth;
      nested.length = depth;
      names.push(subtest[2]);
      nested.push(false);
      continue;
    }
    const result = /^((?: {4})*)(not ok|ok) \d+ - (.*?)(?: # (SKIP|TODO)\b.*)?$/.exec(line);
    if (!result) continue;
    const depth = result[1].length / 4;
    const name = [...names.slice(0, depth), result[3]].join(' › ');
    const hadChildren = nested[depth] === true;
    for (let d = 0; d < depth; d++) nested[d] = true;
    names.length = depth;
    nested.length = depth;
    if (result[4]) continue;
    const ok = result[2] === 'ok';
    // A group is counted only when it failed with no failing test under it to say why.
    if (hadChildren && (ok || results.some((r) => !r.ok && r.name.startsWith(`${name} › `)))) continue;
    results.push({ name, ok });
  }
  return results;
}

// CTest's lines: "  3/184 Test   #3: Name ....   Passed    0.01 sec" or "***Failed", "***Timeout", …
export function ctestResults(text) {
  return [...text.matchAll(/^\s*\d+\/\d+ Test\s+#\d+: (.+?) \.+\s*(\*{0,3}[A-Za-z][^\n]*?)\s+[\d.]+ sec$/gm)]
    .map(([, name, status]) => ({ name, ok: status === 'Passed' }));
}

export const results = (text) => [...tapResults(text), ...ctestResults(text)];

function main([command, ...rest]) {
  if (command === 'failures') {
    for (const log of rest) for (const { name } of results(readFileSync(log, 'utf8')).filter((r) => !r.ok)) console.log(`  ${name}\n    log: ${log}`);
    return 0;
  }
  if (command === 'tally') {
    const [runs, ...logs] = rest;
    const tally = new Map();
    for (const log of logs) {
      for (const { name, ok } of results(readFileSync(log, 'utf8'))) {
        if (!tally.has(name)) tally.set(name, { passed: 0, failedIn: [] });
        if (ok) tally.get(name).passed += 1;
        else tally.get(name).failedIn.push(log);
      }
    }
    const rows = [...tally].sort(([a, x], [b, y]) => x.passed - y.passed || a.localeCompare(b));
    for (const [name, { passed, failedIn }] of rows) {
      console.log(`${String(passed).padStart(4)}/${runs}  ${name}`);
      for (const log of failedIn) console.log(`          failed: ${log}`);
    }
    return rows.every(([, { passed }]) => passed === Number(runs)) ? 0 : 1;
  }
  console.error('usage: test-results.mjs failures LOG... | tally RUNS LOG...');
  return 2;
}

if (import.meta.url === `file://${process.argv[1]}`) process.exitCode = main(process.argv.slice(2));
