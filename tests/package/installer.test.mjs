// The Windows installer under Wine, in a prefix of this run's own: a silent install puts the
// program, Microsoft's WebView2Loader.dll and its licence (byte for byte as Microsoft's package has
// them), its Start-menu shortcut and its uninstall entry in place; a silent uninstall takes all of
// it away again and nothing else; an interactive run says when the WebView2 Runtime is missing.
// dist/ publishes the loader and its licence beside the installer, and SHA256SUMS lists them.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { ROOT } from '../support/app.mjs';
import { closeWindow, startXvfb, windowIds } from '../support/linux-desktop.mjs';
import { EXPECT, makeTempDir, run, waitFor } from '../support/processes.mjs';
import { REG } from '../support/wine-programs.mjs';
import { APP_CONFIG, DIST } from './release.mjs';
import { LOADER, microsoftFiles, NOTICE, sha256 } from './webview2.mjs';
import { makeWinePrefix, snapshotChanges } from './wine.mjs';

const { productName: name, version, identifier } = APP_CONFIG;
const INSTALLER = join(DIST, `${name}-${version}-setup-x64.exe`);
const DEB = `${name}_${version}_amd64.deb`;
const PROGRAM = process.env.BRAMBLETON_WINDOWS_EXE || join(ROOT, 'build-windows', `${name}.exe`);
const UNINSTALL_KEY = `HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${identifier}`;
const WEBVIEW2_KEY = 'HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';

let xvfb;
let wine;
// WebView2Loader.dll and its licence, from Microsoft's package.
let microsoft;
let installDir;
let shortcut;
// The uninstaller runs from a copy of itself in the temporary folder, which it cannot delete
// while it runs: it leaves it there, marked for deletion at the next restart. The snapshots look
// past that copy and that mark.
let uninstallerCopy;
function isUninstallerCopyMark(change) {
  const mark = /^added: system\.reg \[System\\CurrentControlSet\\Control\\Session Manager\] "PendingFileRenameOperations"=str\(7\):"(.*)"$/.exec(change);
  if (!mark) return false;
  const paths = mark[1].split('\\0').filter(Boolean);
  return paths.every((path) => /^\\\\\?\?\\\\C:\\\\users\\\\[^\\]+\\\\Temp\\\\~nsu\w*\.tmp(\\\\Un\.exe)?$/.test(path));
}

before(async () => {
  microsoft = await microsoftFiles();
  xvfb = await startXvfb();
  wine = await makeWinePrefix(xvfb.display);
  installDir = join(wine.user, 'AppData/Local/Programs', name);
  shortcut = join(wine.user, 'AppData/Roaming/Microsoft/Windows/Start Menu/Programs', `${name}.lnk`);
  const temp = wine.user.slice(join(wine.prefix, 'drive_c').length + 1) + '/Temp/';
  uninstallerCopy = (path) => path.startsWith(temp) && /^~nsu\w*\.tmp(\/|$)/.test(path.slice(temp.length));
});
after(async () => {
  await wine?.stop();
  await xvfb?.stop();
});

async function versionBlock(exe) {
  const out = join(makeTempDir('brambleton-version-'), 'block.bin');
  const result = await run('/usr/bin/python3', [join(ROOT, 'tools/extract_version_block.py'), exe, out]);
  assert.equal(result.code, 0, result.stderr);
  return readFileSync(out);
}

// The saves and downloads of a player, which no install or uninstall may touch.
function plantPlayerFiles() {
  const files = [join(wine.user, 'Downloads', 'Key.sav'), join(wine.user, 'Documents', 'doransol', 'user.dat')];
  for (const [i, file] of files.entries()) {
    mkdirSync(join(file, '..'), { recursive: true });
    writeFileSync(file, Buffer.from([1, 2, 3, i]));
  }
}

async function visibleWindows() {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '.'], { DISPLAY: xvfb.display });
  return stdout.split('\n').filter(Boolean);
}

async function install() {
  const result = await wine.run([INSTALLER, '/S']);
  assert.equal(result.code, 0, `installer exit code (stderr: ${result.stderr})`);
}

async function uninstall() {
  const entry = await wine.regQuery(UNINSTALL_KEY);
  assert.ok(entry?.QuietUninstallString, 'no quiet uninstall command registered');
  const [, program, args] = /^"([^"]+)"\s*(.*)$/.exec(entry.QuietUninstallString);
  const result = await wine.run([program, ...args.split(' ').filter(Boolean)]);
  assert.equal(result.code, 0, `uninstaller exit code (stderr: ${result.stderr})`);
}

describe('the installer file', () => {
  test('carries the program\'s own version block, byte for byte', async () => {
    assert.deepEqual(await versionBlock(INSTALLER), await versionBlock(PROGRAM));
  });
});

describe('dist/', () => {
  test('publishes Microsoft\'s loader and its licence beside the installer, as Microsoft\'s package has them', () => {
    for (const file of [LOADER, NOTICE]) assert.ok(readFileSync(join(DIST, file)).equals(microsoft[file]), `${file} differs from the package's`);
  });

  test('SHA256SUMS lists every file beside it, the loader with the digest of Microsoft\'s bytes', async () => {
    const listed = new Map(readFileSync(join(DIST, 'SHA256SUMS'), 'utf8').trim().split('\n').map((line) => {
      const [, digest, file] = /^([0-9a-f]{64}) {2}(\S+)$/.exec(line);
      return [file, digest];
    }));
    assert.deepEqual([...listed.keys()].sort(), [LOADER, NOTICE, `${name}-${version}-setup-x64.exe`, DEB].sort());
    assert.equal(listed.get(LOADER), sha256(microsoft[LOADER]));
    assert.equal(listed.get(NOTICE), sha256(microsoft[NOTICE]));
    for (const [file, digest] of listed) assert.equal(sha256(readFileSync(join(DIST, file))), digest, file);
  });
});

// A window's first appearance in a new prefix waits for Wine to set up its desktop and fonts,
// which on a new machine or a busy one takes far longer than any later start: the waits for a
// window are bounded generously, and each ends as soon as the window is there.
const FIRST_WINDOW_MS = 120_000;

describe('a silent install and uninstall', { timeout: 400_000 }, () => {
  // The prefix as it was before the first install, with a player's files in it.
  let pristine;

  test('a silent install puts the program, Microsoft\'s loader and its licence, the shortcut and the uninstall entry in place', async () => {
    plantPlayerFiles();
    pristine = wine.snapshot({ ignore: uninstallerCopy });
    await install();

    assert.deepEqual(readFileSync(join(installDir, `${name}.exe`)), readFileSync(PROGRAM), 'installed program differs');
    for (const file of [LOADER, NOTICE]) {
      assert.ok(readFileSync(join(installDir, file)).equals(microsoft[file]), `the installed ${file} differs from the package's`);
    }
    assert.ok(existsSync(join(installDir, 'uninstall.exe')));

    const exe = wine.windowsPath(join(installDir, `${name}.exe`));
    // A shell link: its target's local path in the link information, its icon as a location
    // string (UTF-16) and an index.
    const link = readFileSync(shortcut);
    assert.equal(link.readUInt32LE(0), 0x4c, 'not a shell link');
    const flags = link.readUInt32LE(0x14);
    assert.ok(flags & 0x02 && link.includes(Buffer.from(`${exe}\0`, 'latin1')), `the shortcut does not start ${exe}`);
    assert.ok(flags & 0x40 && link.includes(Buffer.from(exe, 'utf16le')), `the shortcut's icon is not ${exe}`);
    assert.equal(link.readInt32LE(0x38), 0, 'icon index');

    const entry = await wine.regQuery(UNINSTALL_KEY);
    const sizes = [`${name}.exe`, LOADER, NOTICE, 'uninstall.exe'].map((f) => statSync(join(installDir, f)).size);
    const kib = sizes.reduce((a, b) => a + b, 0) / 1024;
    assert.ok(Math.abs(entry.EstimatedSize - kib) <= 2, `EstimatedSize ${entry.EstimatedSize} KiB for ${kib} KiB`);
    const uninstaller = wine.windowsPath(join(installDir, 'uninstall.exe'));
    assert.deepEqual({ ...entry, EstimatedSize: undefined, CreatedProgramsFolder: undefined, CreatedUninstallList: undefined }, {
      DisplayName: name,
      DisplayVersion: version,
      Publisher: name,
      DisplayIcon: `${exe},0`,
      InstallLocation: wine.windowsPath(installDir),
      UninstallString: `"${uninstaller}"`,
      QuietUninstallString: `"${uninstaller}" /S`,
      NoModify: 1,
      NoRepair: 1,
      EstimatedSize: undefined,
      CreatedProgramsFolder: undefined,
      CreatedUninstallList: undefined,
    });

    // Nothing but its own files, the folder it made for them, and its uninstall entry.
    const user = wine.user.slice(join(wine.prefix, 'drive_c').length + 1);
    const programs = `${user}/AppData/Local/Programs`;
    const changes = snapshotChanges(pristine, wine.snapshot({ ignore: uninstallerCopy }))
      .filter((c) => !c.startsWith(`added: user.reg [${UNINSTALL_KEY.slice('HKCU\\'.length)}]`));
    assert.deepEqual(changes.sort(), [
      `added: ${programs}`, `added: ${programs}/${name}`, `added: ${programs}/${name}/${name}.exe`,
      `added: ${programs}/${name}/uninstall.exe`,
      `added: ${programs}/${name}/${LOADER}`, `added: ${programs}/${name}/${NOTICE}`,
      `added: ${user}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/${name}.lnk`,
    ].sort());
  });

  test('a silent uninstall removes all of it and nothing else', async () => {
    await uninstall();
    const changes = snapshotChanges(pristine, wine.snapshot({ ignore: uninstallerCopy }));
    assert.deepEqual(changes.filter((c) => !isUninstallerCopyMark(c)), []);
    assert.equal(await wine.regQuery(UNINSTALL_KEY), null);
    assert.ok(!existsSync(shortcut));
    assert.ok(!existsSync(join(installDir, LOADER)) && !existsSync(join(installDir, NOTICE)));
    assert.ok(!existsSync(installDir));
  });

  test('while the program runs, the uninstaller stops before removing anything', async () => {
    await install();
    // Under Wine, without a WebView2 Runtime, the program waits in its message box until closed.
    const before = new Set(await visibleWindows());
    const program = wine.start([join(installDir, `${name}.exe`)]);
    try {
      const window = await waitFor(async () => (await visibleWindows()).find((w) => !before.has(w)),
        'a window of the running program', { timeout: FIRST_WINDOW_MS, expect: EXPECT.wine });
      const entry = await wine.regQuery(UNINSTALL_KEY);
      const [, uninstaller] = /^"([^"]+)"/.exec(entry.QuietUninstallString);
      // In place, so that its exit code is the uninstall's own and not its hand-over's.
      const result = await run('wine', [uninstaller, '/S', `_?=${entry.InstallLocation}`], wine.env);
      assert.equal(result.code, 2, 'the uninstaller reported success');
      for (const file of [`${name}.exe`, LOADER, NOTICE, 'uninstall.exe']) assert.ok(existsSync(join(installDir, file)), file);
      assert.ok(existsSync(shortcut));
      assert.deepEqual(await wine.regQuery(UNINSTALL_KEY), entry);
      await closeWindow(xvfb.display, window);
      // The box is the installed program's own word that no runtime is here: Microsoft's loader,
      // installed beside it, was loaded and asked.
      const end = await program.exit;
      assert.match(end.stderr, /the Microsoft Edge WebView2 Runtime was not found/);
    } finally {
      await program.stop();
    }
    await wine.settle();
    await uninstall();
    assert.ok(!existsSync(installDir));
  });

  test('what the player put in the program\'s folder stays, and the folder with it', async () => {
    await install();
    const note = join(installDir, 'my notes.txt');
    writeFileSync(note, 'mine');
    await uninstall();
    assert.equal(readFileSync(note, 'utf8'), 'mine');
    for (const file of [`${name}.exe`, LOADER, NOTICE, 'uninstall.exe']) assert.ok(!existsSync(join(installDir, file)), file);
    assert.ok(!existsSync(shortcut));
    assert.equal(await wine.regQuery(UNINSTALL_KEY), null);
  });
});

describe('an interactive install and the WebView2 Runtime', { timeout: 600_000 }, () => {
  // The window's title is the installer's caption; the notice comes first and is smaller than
  // the wizard. Each run is cancelled at the wizard, which installs nothing.
  const caption = `${name} 설치`;
  async function geometry(window) {
    const { stdout } = await run('xdotool', ['getwindowgeometry', window], { DISPLAY: xvfb.display });
    return /Geometry: (\d+x\d+)/.exec(stdout)[1];
  }
  async function firstWindow(installer) {
    return waitFor(async () => (await windowIds(xvfb.display, caption))[0], 'the installer\'s window', { timeout: FIRST_WINDOW_MS, expect: EXPECT.wine })
      .catch((error) => { error.message += `\n${JSON.stringify(installer.output())}`; throw error; });
  }
  async function cancelWizard(installer, window) {
    await closeWindow(xvfb.display, window);
    const end = await installer.exit;
    assert.notEqual(end.code, 0, 'a cancelled install reports success');
    await wine.settle();
    assert.ok(!existsSync(join(installDir, `${name}.exe`)), 'a cancelled install left the program');
  }

  let wizardSize;
  const cases = [
    { name: 'no runtime: a notice says where Microsoft offers it, then the wizard', pv: null, notice: true },
    { name: 'a runtime recorded as 0.0.0.0 counts as none', pv: '0.0.0.0', notice: true },
    { name: 'an installed runtime: the wizard at once', pv: '131.0.2903.146', notice: false },
  ];
  for (const { name: title, pv, notice } of cases) {
    test(title, async () => {
      const recorded = pv === null ? await wine.run([REG, 'delete', WEBVIEW2_KEY, '/f'])
        : await wine.run([REG, 'add', WEBVIEW2_KEY, '/v', 'pv', '/t', 'REG_SZ', '/d', pv, '/f']);
      const absentAlready = pv === null && /Unable to find/.test(recorded.stdout);
      assert.ok(recorded.code === 0 || absentAlready, `reg: ${JSON.stringify(recorded)}`);
      const installer = wine.start([INSTALLER]);
      try {
        let window = await firstWindow(installer);
        if (notice) {
          const noticeSize = await geometry(window);
          await run('xdotool', ['key', '--window', window, 'Return'], { DISPLAY: xvfb.display });
          const noticeWindow = window;
          window = await waitFor(async () => (await windowIds(xvfb.display, caption)).find((w) => w !== noticeWindow),
            'the wizard after the notice', { timeout: FIRST_WINDOW_MS, expect: EXPECT.wine });
          wizardSize = await geometry(window);
          assert.notEqual(noticeSize, wizardSize, 'the first window was the wizard, not the notice');
        } else {
          assert.ok(wizardSize, 'the notice case runs first and measures the wizard');
          assert.equal(await geometry(window), wizardSize, 'a notice came although the runtime is installed');
        }
        await cancelWizard(installer, window);
      } finally {
        await installer.stop();
      }
    });
  }
});
