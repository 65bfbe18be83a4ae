// The end-to-end suite's describe and test: node:test's, but a test that still needs Linux is
// skipped by its name in Windows mode (../support/mode.mjs), with the reason.
import { describe as nodeDescribe, test as nodeTest } from 'node:test';

import { MODE } from '../support/mode.mjs';

// Tests (or groups) that still need Linux, by name, and why; docs/windows.md lists them too.
export const LINUX_ONLY = {
  'the accessibility registry': 'reads the app through AT-SPI on a D-Bus session bus',
  'what Orca says': 'runs Orca, the Linux screen reader, on AT-SPI under X',
  'files dragged onto the window': 'drags with the pointer from a GTK drag source under X',
  'no tooltip of the engine over the drop zone': 'moves the pointer with xdotool and counts X windows',
  'fatal start-up paths': "starts a fault build whose reports name GTK; the Windows suite covers Windows' own",
  'drawing under Xvfb with software GL': "reads the engine's processes and libraries from /proc",
  'programs the opener starts': 'installs a desktop entry as the https handler and reads /proc',
  'a frame of another origin': 'compares the maximised window with the X screen',
  'a download that cannot be stored is shown, not lost in silence': 'counts the message windows at once; Windows shows them one after another',
  'the log tells what happened': "expects the Linux start-up lines (GTK, WebKitGTK, compositing)",
  '"plugin:window|outer_size" with no arguments': 'the outer size includes the frame Windows draws',
  '"plugin:window|scale_factor" with no arguments': "depends on the monitor's scale",
  '"plugin:path|is_absolute" with {"path":"/games"}': 'a path without a drive is not absolute on Windows',
  'a release made by changing app.json alone': 'the release variant is a test build of the Linux tree',
  'a request that fails is answered, and the app goes on': "drives the Linux fault build; the Windows suite plays the refused hand-over against the stand-in",
  'a close the moment it comes': 'reads the start-up in the Linux log and sends the close as an X client',
};

// Why `name` is skipped in `mode`, or false when it runs.
export function skipReason(mode, name) {
  return mode === 'windows' && Object.hasOwn(LINUX_ONLY, name) ? `needs Linux: ${LINUX_ONLY[name]}` : false;
}

function skippedHere(run) {
  return (name, ...rest) => {
    const reason = skipReason(MODE, name);
    if (!reason) return run(name, ...rest);
    const [options, fn] = typeof rest[0] === 'function' ? [{}, rest[0]] : rest;
    return run(name, { ...options, skip: reason }, fn);
  };
}
export const describe = skippedHere(nodeDescribe);
export const test = skippedHere(nodeTest);
