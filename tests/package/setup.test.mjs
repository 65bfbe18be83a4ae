// The set-up's restore of Microsoft's WebView2 SDK (scripts/restore-webview2-sdk.sh), each case in
// a packages folder of its own (NUGET_PACKAGES) from a package source of its own
// (BRAMBLETON_NUGET_SOURCE, a folder): the pinned package is restored and its folder printed; a
// package whose bytes differ from the pinned ones, whether it comes from the source or lies
// restored already, ends the set-up with a message, and nothing is reported as restored. The
// real NuGet cache is only read, for the pinned package to copy.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { ROOT } from '../support/app.mjs';
import { makeTempDir, run } from '../support/processes.mjs';
import {
  microsoftFiles, NUPKG, packageFolder, PINNED_SHA512, pinnedNupkg, RESTORE, WEBVIEW2_VERSION,
} from './webview2.mjs';

const LOADER_ENTRY = 'build/native/x64/WebView2Loader.dll';

// Every file of a folder with its size and time, to see that nothing changed in it.
function listing(folder) {
  const entries = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      const stat = lstatSync(path);
      entries.push(`${path.slice(folder.length)} ${stat.isDirectory() ? 'folder' : stat.size} ${stat.mtimeMs}`);
      if (stat.isDirectory()) walk(path);
    }
  };
  walk(folder);
  return entries;
}

let realPackage;
let realListing;
let microsoft;
// A package source holding the pinned package, copied from the real cache.
let pinnedSource;
before(async () => {
  realPackage = packageFolder();
  realListing = listing(realPackage);
  microsoft = await microsoftFiles();
  pinnedSource = makeTempDir('brambleton-nuget-source-');
  copyFileSync(pinnedNupkg(), join(pinnedSource, NUPKG));
});

// The restore script with a packages folder and a source of the case's own, NuGet's caches in
// scratch folders too.
async function restore(packages, source, ...args) {
  const scratch = makeTempDir('brambleton-nuget-caches-');
  return run('bash', [RESTORE, ...args], {
    NUGET_PACKAGES: packages,
    BRAMBLETON_NUGET_SOURCE: source,
    NUGET_HTTP_CACHE_PATH: join(scratch, 'http-cache'),
    NUGET_PLUGINS_CACHE_PATH: join(scratch, 'plugins-cache'),
  });
}

// A packages folder with the pinned package restored in it.
async function restoredPackages() {
  const packages = join(makeTempDir('brambleton-nuget-packages-'), 'packages');
  const result = await restore(packages, pinnedSource);
  assert.equal(result.code, 0, result.stderr);
  return packages;
}

// The pinned .nupkg with one byte of its WebView2Loader.dll changed, zipped again.
async function tamperedNupkg(path) {
  const result = await run('python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as real, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as tampered:
    for info in real.infolist():
        data = real.read(info)
        if info.filename == sys.argv[3]:
            data = bytearray(data)
            data[len(data) // 2] ^= 0x01
            data = bytes(data)
        tampered.writestr(info, data)
`, pinnedNupkg(), path, LOADER_ENTRY]);
  assert.equal(result.code, 0, result.stderr);
}

const literally = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function assertRefused(result, message) {
  assert.notEqual(result.code, 0, `the restore reported success:\n${result.stdout}${result.stderr}`);
  assert.equal(result.stdout, '', 'a folder was reported as restored');
  assert.match(result.stderr, message);
}

describe('restoring Microsoft\'s WebView2 SDK', { timeout: 300_000 }, () => {
  test('the pinned package: restored, and its folder printed', async () => {
    const packages = join(makeTempDir('brambleton-nuget-packages-'), 'packages');
    const result = await restore(packages, pinnedSource);
    assert.equal(result.code, 0, result.stderr);
    const folder = join(packages, 'microsoft.web.webview2', WEBVIEW2_VERSION);
    assert.equal(result.stdout, `${folder}\n`);
    assert.ok(readFileSync(join(folder, LOADER_ENTRY)).equals(microsoft['WebView2Loader.dll']));
    assert.ok(readFileSync(join(folder, 'LICENSE.txt')).equals(microsoft['WebView2Loader-LICENSE.txt']));
    // Checked again without restoring, as the release step does.
    const checked = await restore(packages, pinnedSource, '--no-restore');
    assert.equal(checked.code, 0, checked.stderr);
    assert.equal(checked.stdout, `${folder}\n`);
  });

  test('a package from the source whose bytes differ: refused, and nothing of it left restored', async () => {
    const source = makeTempDir('brambleton-nuget-source-');
    const tampered = join(source, NUPKG);
    await tamperedNupkg(tampered);
    const packages = join(makeTempDir('brambleton-nuget-packages-'), 'packages');
    const result = await restore(packages, source);
    assertRefused(result, new RegExp(String.raw`^Microsoft\.Web\.WebView2 ${literally(WEBVIEW2_VERSION)} from ${literally(source)} `
      + String.raw`is not the package the project expects:\n  its \.nupkg has SHA-512 [0-9a-f]{128}, expected ${PINNED_SHA512}$`, 'm'));
    assert.ok(!existsSync(join(packages, 'microsoft.web.webview2')), 'the tampered package stays in the packages folder');
  });

  test('a restored package whose WebView2Loader.dll was changed: refused, restoring or not', async () => {
    const packages = await restoredPackages();
    const folder = join(packages, 'microsoft.web.webview2', WEBVIEW2_VERSION);
    const loader = join(folder, LOADER_ENTRY);
    const bytes = readFileSync(loader);
    bytes[bytes.length - 1] ^= 0x01;
    writeFileSync(loader, bytes);
    const message = new RegExp(String.raw`^${literally(loader)} differs from the package's ${literally(LOADER_ENTRY)}$`, 'm');
    // An empty source: the package is restored already, nothing is fetched.
    const empty = makeTempDir('brambleton-nuget-source-');
    assertRefused(await restore(packages, empty), message);
    assertRefused(await restore(packages, empty, '--no-restore'), message);
    // Not the set-up's to remove: the player is told to.
    assert.ok(existsSync(loader));
  });

  test('a restored package whose .nupkg was replaced: refused', async () => {
    const packages = await restoredPackages();
    const folder = join(packages, 'microsoft.web.webview2', WEBVIEW2_VERSION);
    await tamperedNupkg(join(folder, NUPKG));
    const empty = makeTempDir('brambleton-nuget-source-');
    const message = new RegExp(String.raw`^Microsoft\.Web\.WebView2 \S+ in ${literally(folder)} is not the package the project expects:\n`
      + String.raw`  its \.nupkg has SHA-512 [0-9a-f]{128}, expected ${PINNED_SHA512}\n  remove ${literally(folder)} and run scripts/setup\.sh again$`, 'm');
    assertRefused(await restore(packages, empty), message);
    assertRefused(await restore(packages, empty, '--no-restore'), message);
  });

  test('a package folder that holds no package: refused', async () => {
    const packages = join(makeTempDir('brambleton-nuget-packages-'), 'packages');
    mkdirSync(join(packages, 'microsoft.web.webview2', WEBVIEW2_VERSION), { recursive: true });
    assertRefused(await restore(packages, pinnedSource, '--no-restore'),
      /is not the package the project expects:\n {2}its \.nupkg has SHA-512 \(no \.nupkg\)/);
  });
});

test('the real NuGet cache is as it was', () => {
  assert.deepEqual(listing(realPackage), realListing, `the real ${realPackage} changed`);
});

// On a machine without the .NET SDK (plain Debian: it packages none) the WebView2 SDK is never
// restored. The test command then runs what does not need it, names what it could not run and
// what to install, and fails: nothing looks tested that was not.
describe('the test command without Microsoft\'s WebView2 SDK', { timeout: 300_000 }, () => {
  test('runs the suites that do not need it, then names the ones it left out and the .NET SDK, and fails', async () => {
    const results = makeTempDir('brambleton-test-results-');
    const packages = makeTempDir('brambleton-nuget-packages-');
    const ran = await run('bash', [join(ROOT, 'scripts', 'test.sh'), 'fuzz', 'windows', 'package'],
      { NUGET_PACKAGES: packages, BRAMBLETON_TEST_RESULTS: results });
    const output = ran.stdout + ran.stderr;
    assert.notEqual(ran.code, 0, `the command reported success:\n${output}`);
    assert.match(output, /^== bash scripts\/fuzz\.sh --replay$/m, 'the fuzz suite ran');
    assert.match(output, /^origin: \d+ inputs replayed in \d+ ms, every promise held$/m);
    assert.doesNotMatch(output, /^== ctest --test-dir build-windows/m, 'no suite that needs the SDK ran');
    assert.match(output, /^== not run: windows package$/m);
    assert.match(output, /\.NET SDK/);
    assert.match(output, /https:\/\/learn\.microsoft\.com\/dotnet\/core\/install\/linux-debian/);
  });
});
