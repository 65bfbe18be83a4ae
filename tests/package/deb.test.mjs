// The Debian package as a player gets it: what it holds, what it depends on, that the checkers
// Debian's tools and software centres use accept it, and that the program inside it starts from
// an unpacked copy and ends cleanly when its window is closed. Nothing is installed on the system.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  closeWindow, makeHome, runApp, startWindowManager, startXvfb, waitForWindow, windowInfo,
} from '../support/linux-desktop.mjs';
import { ROOT } from '../support/app.mjs';
import { makeTempDir, run, START_MS } from '../support/processes.mjs';
import { APP_CONFIG, DIST } from './release.mjs';

const { productName: name, version, identifier } = APP_CONFIG;
const DEB = join(DIST, `${name}_${version}_amd64.deb`);

let root;
before(async () => {
  root = makeTempDir('brambleton-deb-');
  const unpacked = await run('dpkg-deb', ['-x', DEB, root]);
  assert.equal(unpacked.code, 0, unpacked.stderr);
});

async function ok(command, args) {
  const result = await run(command, args);
  assert.equal(result.code, 0, `${command} ${args.join(' ')}:\n${result.stdout}${result.stderr}`);
  return result;
}

describe('the package', () => {
  test('holds the program, its menu entry, metadata, icons, manual and licences, and nothing else', async () => {
    const { stdout } = await ok('dpkg-deb', ['-c', DEB]);
    const entries = stdout.trim().split('\n').map((line) => {
      const [mode, owner, , , , path] = line.split(/\s+/);
      return { mode, owner, path: path.replace(/^\./, '') };
    });
    const files = entries.filter((e) => !e.mode.startsWith('d'));
    const icons = [16, 24, 32, 48, 64, 128, 256].map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/${name}.png`);
    const doc = `/usr/share/doc/${name}`;
    assert.deepEqual(files.map((e) => e.path).sort(), [
      `/usr/bin/${name}`,
      `/usr/share/applications/${name}.desktop`,
      `${doc}/OFL.txt`, `${doc}/brotli.copyright`, `${doc}/changelog.gz`, `${doc}/copyright`,
      `${doc}/nlohmann-json.copyright`,
      ...icons,
      `/usr/share/icons/hicolor/scalable/apps/${name}.svg`,
      `/usr/share/man/man1/${name}.1.gz`,
      `/usr/share/metainfo/${identifier}.metainfo.xml`,
    ].sort());
    for (const entry of entries) {
      assert.equal(entry.owner, 'root/root', entry.path);
      const expected = entry.mode.startsWith('d') || entry.path === `/usr/bin/${name}` ? /^[d-]rwxr-xr-x$/ : /^-rw-r--r--$/;
      assert.match(entry.mode, expected, entry.path);
    }
  });

  test('names itself from the app settings', async () => {
    const { stdout } = await ok('dpkg-deb', ['-f', DEB, 'Package', 'Version', 'Architecture']);
    assert.equal(stdout, `Package: ${name}\nVersion: ${version}\nArchitecture: amd64\n`);
    const metainfo = readFileSync(join(root, `usr/share/metainfo/${identifier}.metainfo.xml`), 'utf8');
    assert.match(metainfo, new RegExp(`<id>${identifier.replaceAll('.', '\\.')}</id>`));
    assert.match(metainfo, new RegExp(`<release version="${version.replaceAll('.', '\\.')}" date="\\d{4}-\\d\\d-\\d\\d"/>`));
  });

  test('every entry carries the release\'s time: the last commit\'s unless the release step was given one', async () => {
    const { stdout: commit } = await ok('git', ['-C', ROOT, 'log', '-1', '--format=%ct']);
    const released = new Date(Number(process.env.SOURCE_DATE_EPOCH || commit) * 1000).toISOString();
    const { stdout } = await ok('bash', ['-c', 'dpkg-deb --fsys-tarfile "$1" | TZ=UTC tar -tv --full-time', 'list', DEB]);
    const times = new Set(stdout.trim().split('\n').map((line) => line.split(/\s+/).slice(3, 5).join('T')));
    assert.deepEqual([...times], [released.replace(/\.000Z$/, '')]);
  });

  test('recommends a colour emoji font, which the page\'s icons need', async () => {
    const { stdout } = await ok('dpkg-deb', ['-f', DEB, 'Recommends', 'Suggests', 'Enhances']);
    assert.equal(stdout, 'Recommends: fonts-noto-color-emoji\n');
  });

  test('depends on exactly the packages of the libraries the program loads', async () => {
    const { stdout: depends } = await ok('dpkg-deb', ['-f', DEB, 'Depends']);
    const declared = new Map(depends.trim().split(/,\s*/).map((item) => {
      const [, pkg, constraint] = /^(\S+)(?: \((.+)\))?$/.exec(item);
      return [pkg, constraint];
    }));
    const { stdout: dynamic } = await ok('readelf', ['-d', join(root, `usr/bin/${name}`)]);
    const needed = [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[(.+)\]/g)].map((m) => m[1]);
    assert.ok(needed.includes('libwebkit2gtk-4.1.so.0'), needed.join(' '));
    const owners = new Set();
    for (const library of needed) {
      const { stdout } = await ok('dpkg-query', ['-S', `*/${library}`]);
      const owner = stdout.split('\n').find((line) => /^[^\s:]+(:amd64)?: \S*(x86_64-linux-gnu|lib64)\//.test(line));
      assert.ok(owner, `no package owns ${library}:\n${stdout}`);
      owners.add(owner.split(':')[0]);
    }
    assert.deepEqual([...declared.keys()].sort(), [...owners].sort());
    // A library's shlibs entry may carry a minimum version; it is the only kind of bound expected.
    for (const [pkg, constraint] of declared) if (constraint !== undefined) assert.match(constraint, /^>= \S+$/, pkg);
  });
});

describe('the checkers', () => {
  test('lintian finds no error and no warning', async () => {
    const result = await run('lintian', ['--fail-on', 'error,warning', DEB]);
    assert.equal(result.code, 0, result.stdout + result.stderr);
  });

  test('desktop-file-validate accepts the menu entry', async () => {
    const result = await ok('desktop-file-validate', [join(root, `usr/share/applications/${name}.desktop`)]);
    assert.equal(result.stdout, '');
  });

  test('appstreamcli accepts the metadata, alone and with the menu entry and icons beside it', async () => {
    await ok('appstreamcli', ['validate', '--no-net', '--pedantic', join(root, `usr/share/metainfo/${identifier}.metainfo.xml`)]);
    await ok('appstreamcli', ['validate-tree', '--no-net', '--pedantic', root]);
  });
});

describe('the unpacked program', { timeout: 120_000 }, () => {
  let xvfb;
  let wm;
  let home;
  before(async () => {
    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb.display);
    home = makeHome();
  });
  after(async () => {
    await wm?.stop();
    await xvfb?.stop();
    home?.remove();
  });

  test('opens its window and ends with 0 when the window is closed', async () => {
    const env = { ...home.env, XDG_DATA_DIRS: `${join(root, 'usr/share')}:/usr/share` };
    const app = runApp(join(root, `usr/bin/${name}`), { display: xvfb.display, env });
    try {
      const window = await waitForWindow(xvfb.display, name, START_MS, app);
      assert.equal((await windowInfo(xvfb.display, window)).name, name);
      await closeWindow(xvfb.display, window);
      assert.deepEqual(await app.exit, { code: 0, signal: null, stdout: '', stderr: '' });
    } finally {
      await app.stop();
    }
  });
});
