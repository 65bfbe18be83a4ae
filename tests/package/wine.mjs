// A Wine prefix of the test run's own, in a temporary folder: nothing of the user's Wine, home or
// temporary files is read or written. A snapshot of its C: drive and registry shows what a
// program changed there.
import { lstatSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { userInfo } from 'node:os';
import { join } from 'node:path';

import { runApp } from '../support/linux-desktop.mjs';
import { makeTempDir, run } from '../support/processes.mjs';
import { CMD, REG } from '../support/wine-programs.mjs';

// Registry areas that Wine itself rewrites whenever it starts (its font list, the display adapter
// and network cards it finds): they change between any two runs, installer or not.
const WINE_OWN_KEYS = [
  'Software\\Microsoft\\Windows\\CurrentVersion\\Fonts',
  'Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts',
  'Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards',
  'Software\\Wine\\Fonts',
  'System\\CurrentControlSet\\Control\\Class',
];
const isWineOwnKey = (key) => WINE_OWN_KEYS.some((own) => key === own || key.startsWith(`${own}\\`));

export async function makeWinePrefix(display) {
  const base = makeTempDir('brambleton-wine-');
  const prefix = join(base, 'prefix');
  const home = join(base, 'home');
  const tmp = join(base, 'tmp');
  for (const dir of [home, tmp]) mkdirSync(dir);
  const env = {
    WINEPREFIX: prefix,
    WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=;winemenubuilder.exe=d',
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: undefined,
    TMPDIR: tmp,
    DISPLAY: display,
  };
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];

  const wine = {
    prefix,
    env,
    user: join(prefix, 'drive_c/users', userInfo().username),
    // Runs a program to its end; then waits for the whole prefix to fall quiet, since an
    // uninstaller hands over to a copy of itself and returns at once.
    async run(args) {
      const result = await run('wine', args, env);
      await wine.settle();
      return result;
    },
    async settle() {
      await run('wineserver', ['-w'], env);
    },
    // A program that opens windows, left running for the caller to drive.
    start(args) {
      return runApp('wine', { display, env, args });
    },
    async stop() {
      await run('wineserver', ['-k'], env);
    },
    // The Windows path of a file inside the prefix's C: drive.
    windowsPath(path) {
      return `C:\\${path.slice(join(prefix, 'drive_c').length + 1).replaceAll('/', '\\')}`;
    },
    async regQuery(key) {
      const { code, stdout } = await run('wine', [REG, 'query', key], env);
      if (code !== 0) return null;
      const values = {};
      for (const match of stdout.matchAll(/^ {4}(\S+) {4}(REG_\w+) {4}(.*?)\r?$/gm)) {
        values[match[1]] = match[2] === 'REG_DWORD' ? Number(match[3]) : match[3];
      }
      return values;
    },
    // Every file (with size and time) and folder of the C: drive, and the registry's keys and
    // values without the times Wine stamps on them.
    snapshot({ ignore = () => false } = {}) {
      const drive = join(prefix, 'drive_c');
      const entries = new Map();
      const walk = (dir) => {
        for (const name of readdirSync(dir)) {
          const path = join(dir, name);
          const relative = path.slice(drive.length + 1);
          if (ignore(relative)) continue;
          const stat = lstatSync(path);
          entries.set(relative, stat.isDirectory() ? 'folder' : `${stat.size} bytes, ${stat.mtimeMs}`);
          if (stat.isDirectory()) walk(path);
        }
      };
      walk(drive);
      for (const hive of ['system.reg', 'user.reg']) {
        let key = '';
        for (const line of readFileSync(join(prefix, hive), 'utf8').split('\n')) {
          if (line.startsWith('#time=')) continue;
          const header = /^\[(.*)\] \d+$/.exec(line);
          if (header) {
            key = header[1].replaceAll('\\\\', '\\');
            if (!isWineOwnKey(key)) entries.set(`${hive} [${key}]`, 'key');
          } else if (key && line && !isWineOwnKey(key)) {
            entries.set(`${hive} [${key}] ${line}`, 'value');
          }
        }
      }
      return entries;
    },
  };
  const boot = await run('wineboot', ['-i'], env);
  if (boot.code !== 0) throw new Error(`wineboot failed: ${boot.stderr}`);
  await wine.settle();
  // A first program run finishes what a new prefix still sets up on its first start.
  await wine.run([CMD, '/c', 'exit']);
  return wine;
}

// What differs between two snapshots, one line each, for a readable failure.
export function snapshotChanges(before, after) {
  const changes = [];
  for (const [entry, value] of before) {
    if (!after.has(entry)) changes.push(`removed: ${entry}`);
    else if (after.get(entry) !== value) changes.push(`changed: ${entry} (${value} → ${after.get(entry)})`);
  }
  for (const entry of after.keys()) if (!before.has(entry)) changes.push(`added: ${entry}`);
  return changes;
}
