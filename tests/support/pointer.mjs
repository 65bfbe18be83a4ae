// The pointer on an X display, moved through XTest as a user's hand would: drags of files from a
// drag source as a file manager offers one (drag-source.c), and where an element of the app's
// page is on the screen.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { displayEnvironment, windowIds } from './linux-desktop.mjs';
import { EXPECT, makeTempDir, run, sleep, stop, track, waitFor } from './processes.mjs';

const DRAG_SOURCE_C = fileURLToPath(new URL('drag-source.c', import.meta.url));

// The drag source, compiled into a scratch folder once per test file.
let dragSourceBinary;
export async function buildDragSource() {
  if (dragSourceBinary) return dragSourceBinary;
  const flags = await run('pkg-config', ['--cflags', '--libs', 'gtk+-3.0']);
  if (flags.code !== 0) throw new Error(`pkg-config gtk+-3.0: ${flags.stderr}`);
  const binary = join(makeTempDir('brambleton-drag-source-'), 'drag-source');
  const built = await run('cc', ['-o', binary, DRAG_SOURCE_C, ...flags.stdout.trim().split(/\s+/)]);
  if (built.code !== 0) throw new Error(`building the drag source failed:\n${built.stderr}`);
  dragSourceBinary = binary;
  return binary;
}

const DRAG_SOURCE_PLACE = { x: 1150, y: 20 };  // right of the app's window, on the 1280-wide screen

// Drags files with the pointer: press in the drag source, move in steps to each point of `path`
// (screen coordinates) and wait there for its `reached` if it has one, and release over the last
// point (after `reached`, else a short pause).
// Resolves with what the source was asked ("get <target>", "delete", "end", "failed <reason>").
export async function dragWithPointer({ display, files, path }) {
  const binary = await buildDragSource();
  const source = track(spawn(binary, [String(DRAG_SOURCE_PLACE.x), String(DRAG_SOURCE_PLACE.y), ...files], {
    env: displayEnvironment(display, {}), stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  }));
  let output = '';
  source.stdout.on('data', (d) => { output += d; });
  source.stderr.on('data', (d) => { output += d; });
  const pointer = (...command) => run('xdotool', command, { DISPLAY: display });
  try {
    await waitFor(() => output.includes('ready') || source.exitCode !== null, 'the drag source', { expect: EXPECT.start });
    if (!output.includes('ready')) throw new Error(`the drag source did not start: ${output}`);
    const start = { x: DRAG_SOURCE_PLACE.x + 50, y: DRAG_SOURCE_PLACE.y + 50 };
    await pointer('mousemove', String(start.x), String(start.y));
    await pointer('mousedown', '1');
    // Past GTK's drag threshold inside the source, then on in steps: every step is a move the target sees.
    let at = { x: start.x - 20, y: start.y };
    await pointer('mousemove', String(at.x), String(at.y));
    for (const point of path) {
      for (let step = 1; step <= 4; step++) {
        await sleep(40);
        await pointer('mousemove', String(Math.round(at.x + (point.x - at.x) * step / 4)),
          String(Math.round(at.y + (point.y - at.y) * step / 4)));
      }
      at = point;
      await (point.reached ? point.reached() : sleep(point === path[path.length - 1] ? 300 : 0));
    }
    await pointer('mouseup', '1');
    await waitFor(() => /^end$/m.test(output) || source.exitCode !== null, 'the end of the drag', { timeout: 10_000, expect: EXPECT.step });
    return output.split('\n').filter((line) => line && line !== 'ready');
  } finally {
    await stop(source);
  }
}

// The centre of the part of an element that the app's window shows, in screen coordinates.
export async function screenPointOf(session, display, css) {
  const [windowId] = await windowIds(display);
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', windowId], { DISPLAY: display });
  const [x, y] = ['X', 'Y'].map((axis) => Number(new RegExp(`^${axis}=(-?\\d+)$`, 'm').exec(stdout)?.[1]));
  const box = await session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    const left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
    const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
    return left < right && top < bottom ? { x: (left + right) / 2, y: (top + bottom) / 2 } : null;`, css);
  if (!box) throw new Error(`${css} is not in sight`);
  return { x: Math.round(x + box.x), y: Math.round(y + box.y) };
}
