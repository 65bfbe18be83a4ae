// The release files are packed a second time as another machine would pack them: staged anew in
// other folders, under another clock, from files of other times, with another umask, time zone
// and locale. Each must come out as the same bytes as in dist/; where one differs, the comparison
// names the file and the first part of it that differs, shown here on files changed on purpose.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { ROOT } from '../support/app.mjs';
import { makeTempDir, run } from '../support/processes.mjs';
import { APP_CONFIG, DIST } from './release.mjs';

const { productName: name, version } = APP_CONFIG;
const RELEASE = join(ROOT, 'tools/release.sh');
const COMPARE = join(ROOT, 'tools/compare_release.py');
const DEB = `${name}_${version}_amd64.deb`;
const INSTALLER = `${name}-${version}-setup-x64.exe`;
const LOADER = 'WebView2Loader.dll';
const NOTICE = 'WebView2Loader-LICENSE.txt';

// A release step under the clock CLOCK, as another user's shell would run it. libfaketime also
// shifts the file times that stat() reports, which no real clock does: here only the clock is
// moved, and the files' own times are changed for real.
async function releaseStep(clock, ...args) {
  const result = await run('faketime', [clock, 'bash', '-c', 'umask 0002 && exec bash "$@"', 'release', RELEASE, ...args],
    { NO_FAKE_STAT: '1', TZ: 'Pacific/Chatham', LC_ALL: 'C', LANG: 'C' });
  assert.equal(result.code, 0, `release.sh ${args[0]}:\n${result.stdout}${result.stderr}`);
}

// Every file and folder staged gets a time of its own, decades apart from the release's.
function retime(folder) {
  let seconds = 946_684_800; // 2000-01-01
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      seconds += 86_400 + 17;
      utimesSync(path, seconds, seconds);
    }
  };
  walk(folder);
  utimesSync(folder, seconds, seconds);
}

async function compare(...pairs) {
  return run('/usr/bin/python3', [COMPARE, ...pairs.flat()]);
}

describe('a second packing', { timeout: 300_000 }, () => {
  test('elsewhere, under another clock, from files of other times: the same bytes', async () => {
    const base = makeTempDir('brambleton-repack-');
    const stage = join(base, 'another machine', 'staging folder');
    const out = join(base, 'out');
    await releaseStep('2031-02-03 04:05:06', 'stage', stage);
    retime(stage);
    await releaseStep('2009-08-07 06:05:04', 'pack', stage, out);
    const result = await compare(...[DEB, INSTALLER, LOADER, NOTICE].map((file) => [join(DIST, file), join(out, file)]));
    assert.equal(result.code, 0, result.stdout + result.stderr);
    assert.equal(result.stdout, `same    ${DEB}\nsame    ${INSTALLER}\nsame    ${LOADER}\nsame    ${NOTICE}\n`);
  });

  test('a file that differs is named with the first part of it that differs', async () => {
    const base = makeTempDir('brambleton-repack-');
    const stage = join(base, 'stage');
    const out = join(base, 'out');
    await releaseStep('2031-02-03 04:05:06', 'stage', stage);
    // A licence with a line more, and a program with one byte changed in its DOS stub's message.
    const copyright = join(stage, 'deb/usr/share/doc', name, 'copyright');
    writeFileSync(copyright, `${readFileSync(copyright, 'utf8')}\n`);
    const program = join(stage, 'windows', `${name}.exe`);
    const bytes = readFileSync(program);
    const stub = bytes.indexOf('This program cannot be run in DOS mode');
    assert.ok(stub > 0 && stub < 0x100, 'the program has the usual DOS stub');
    bytes[stub] = 't'.charCodeAt(0);
    writeFileSync(program, bytes);
    await releaseStep('2031-02-03 04:05:06', 'pack', stage, out);

    const result = await compare([join(DIST, DEB), join(out, DEB)], [join(DIST, INSTALLER), join(out, INSTALLER)]);
    assert.equal(result.code, 1, result.stdout + result.stderr);
    const lines = result.stdout.trim().split('\n');
    assert.deepEqual(lines.map((line) => line.split(':')[0]), [`DIFFERS ${DEB}`, `DIFFERS ${INSTALLER}`], result.stdout);
    // (Changed after staging, the licence is not in the package's checksums: only its data differs.)
    const licence = readFileSync(copyright).length;
    assert.equal(lines[0], `DIFFERS ${DEB}: member data.tar.xz: ./usr/share/doc/${name}/copyright: its content, `
      + `${licence - 1} vs ${licence} bytes, the first difference at byte ${licence - 1}`);
    // The installer's own image is unchanged; of its data, the block that holds the program.
    const size = statSync(program).size;
    assert.match(lines[1], new RegExp(String.raw`: the installer's data, block \d+ of \d+ \(a Windows program or library `
      + String.raw`\(${name} ${version.replaceAll('.', '\\.')}\), ${size} bytes\): from byte ${stub}$`));
  });

  test('a release time that leaks into the package is named with the archive member it shows in', async () => {
    const base = makeTempDir('brambleton-repack-');
    const stage = join(base, 'stage');
    const out = join(base, 'out');
    await releaseStep('2031-02-03 04:05:06', 'stage', stage);
    const { stdout: epoch } = await run('git', ['-C', ROOT, 'log', '-1', '--format=%ct']);
    const released = Number(process.env.SOURCE_DATE_EPOCH || epoch);
    const result = await run('bash', [RELEASE, 'pack', stage, out], { SOURCE_DATE_EPOCH: String(released + 1) });
    assert.equal(result.code, 0, result.stderr);

    const compared = await compare([join(DIST, DEB), join(out, DEB)], [join(DIST, INSTALLER), join(out, INSTALLER)]);
    const utc = (seconds) => new Date(seconds * 1000).toISOString().replace('T', ' ').replace(/\.000Z$/, ' UTC');
    assert.equal(compared.stdout, `DIFFERS ${DEB}: member debian-binary: its time, ${utc(released)} vs ${utc(released + 1)}\n`
      + `same    ${INSTALLER}\n`);
  });
});
