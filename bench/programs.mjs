// The programs that the start-up benchmarks compare, and one watched run of one of them: a fresh
// X server, a fresh home, startwatch around the program.
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { makeHome, runApp, startXvfb } from '../tests/support/linux-desktop.mjs';
import { APP, BENCH_BUILD, FLOOR, HOME_PREFIX, PAGE_DIR, ROOT, SCREEN, STARTWATCH } from './lib.mjs';

export const CALIBRATION_SETTLE_MS = 8000;

// chromium reads the page over HTTP from 127.0.0.1: fonts from file: URLs are refused as
// cross-origin. The server runs outside the measured process tree.
const TYPES = { '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8', '.woff2': 'font/woff2' };
export function startPageServer() {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    try {
      const body = readFileSync(join(PAGE_DIR, path));
      response.writeHead(200, { 'Content-Type': TYPES[extname(path)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// Left as they come, chromium's last visible changes are its own: the warning bar for
// --no-sandbox and the offer to translate the Korean page. --test-type drops the bar, the
// profile's setting drops the offer, and the window gets the app's size and place.
function chromiumCommand(home, port) {
  const profile = join(home, 'chromium-profile');
  mkdirSync(join(profile, 'Default'), { recursive: true });
  writeFileSync(join(profile, 'Default', 'Preferences'), JSON.stringify({ translate: { enabled: false } }));
  return ['chromium', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--test-type', '--window-size=800,600', '--window-position=0,0', `--app=http://127.0.0.1:${port}/index.html`];
}

export const PROGRAMS = {
  app: () => [APP],
  floor: () => [FLOOR, PAGE_DIR],
  chromium: chromiumCommand,
};
// Not run by default (--programs): the two WebKit programs without accelerated compositing.
const NO_COMPOSITING = ['env', 'WEBKIT_DISABLE_COMPOSITING_MODE=1'];
export const VARIANTS = {
  'app-nocomp': () => [...NO_COMPOSITING, APP],
  'floor-nocomp': () => [...NO_COMPOSITING, FLOOR, PAGE_DIR],
};

// "app@DIR": the app as built in DIR (relative to the project), to compare two builds in one run.
function commandOf(name, home, port) {
  if (name.startsWith('app@')) return [join(ROOT, name.slice(4), 'brambleton')];
  const command = PROGRAMS[name] || VARIANTS[name];
  if (!command) throw new Error(`no program called ${name}`);
  return command(home, port);
}

// The program runs on the display with nothing of the caller's session (no session bus). startwatch
// ends the program's tree itself, which leaves startwatch's process group: were the run cut short,
// startwatch is sent SIGTERM, on which it ends that tree, not SIGKILL.
// With `cpus` ("0-3"), the program and every process it starts run on those cores only, through
// taskset, which sets the affinity and then becomes the program; the X server and startwatch stay
// where the system puts them.
export async function measure(name, port, watchOptions, extraEnv = {}, cpus = undefined) {
  const x = await startXvfb(SCREEN);
  const home = makeHome({ prefix: HOME_PREFIX });
  try {
    const command = [...(cpus ? ['taskset', '--cpu-list', cpus] : []), ...commandOf(name, home.home, port)];
    const watch = runApp(STARTWATCH, { display: x.display, env: { ...home.env, ...extraEnv },
      args: ['--timeout', '30000', ...watchOptions, '--', ...command], endSignal: 'SIGTERM' });
    const result = await watch.exit;
    if (!result.stdout.trim()) throw new Error(`startwatch gave nothing for ${name}: ${result.stderr}`);
    return JSON.parse(result.stdout);
  } finally {
    await x.stop();
    home.remove();
  }
}

// Each program's finished page, from one uncounted run that waits for 8 s without a change; it also
// warms the file cache for every program alike.
export async function recordReferenceFrames(names, port) {
  const frames = join(BENCH_BUILD, 'frames');
  mkdirSync(frames, { recursive: true });
  const reference = (name) => join(frames, `${name.replace(/[^\w.-]+/g, '_')}.ppm`);
  for (const name of names) {
    const calibration = await measure(name, port, ['--settle', String(CALIBRATION_SETTLE_MS), '--frame', reference(name)]);
    if (calibration.outcome !== 'settled') throw new Error(`${name} did not settle: ${JSON.stringify(calibration)}`);
  }
  return reference;
}
