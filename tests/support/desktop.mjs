// The desktop the end-to-end suite runs the app on, in its mode (mode.mjs): an X server of the
// test's own under Linux (linux-desktop.mjs), the Windows desktop itself in Windows mode
// (windows-desktop.mjs). The same calls serve both, so the test files are the same in both modes;
// in Windows mode `display` is undefined and passed along unread.
import * as linux from './linux-desktop.mjs';
import { appOutput } from './linux-desktop.mjs';
import { MODE } from './mode.mjs';
import { EXPECT, START_MS, waitFor } from './processes.mjs';
import { startDrivenApp } from './webdriver.mjs';
import * as windows from './windows-desktop.mjs';

const WINDOWS = MODE === 'windows';

// What a started app printed, and its exit code, for a failure's report.
export { appOutput };

// In Windows mode, the desktop itself.
export const startXvfb = () => (WINDOWS ? windows.startDisplay() : linux.startXvfb());
export const startWindowManager = (display) => (WINDOWS ? windows.startWindowManager() : linux.startWindowManager(display));
export const makeHome = () => (WINDOWS ? windows.makeHome() : linux.makeHome());

// Starts the app directly (not under the driver); resolves its exit with code, signal and output.
export const runApp = (binary, options) => (WINDOWS ? windows.runApp(binary, options) : linux.runApp(binary, options));

export const windowIds = (display, name = 'brambleton') => (WINDOWS ? windows.windowIds(name) : linux.windowIds(display, name));

// Every visible top-level window of a program: on Linux by its WM_CLASS (dialogs included), on
// Windows of the program of that name.
export const windowsOfClass = (display, windowClass = 'brambleton') =>
  (WINDOWS ? windows.windowsOfProgram(windowClass) : linux.windowsOfClass(display, windowClass));

export const windowInfo = (display, windowId) => (WINDOWS ? windows.windowInfo(windowId) : linux.windowInfo(display, windowId));

// Asks the window to close as the user would.
export const closeWindow = (display, windowId) => (WINDOWS ? windows.closeWindow(windowId) : linux.closeWindow(display, windowId));

// On a time-out, says what the screen held instead (on Linux), and what the app printed if it is given.
export async function waitForWindow(display, name = 'brambleton', timeoutMs = START_MS, app = undefined) {
  if (!WINDOWS) return linux.waitForWindow(display, name, timeoutMs, app);
  return waitFor(async () => (await windowIds(display, name))[0], `the window "${name}"`, { timeout: timeoutMs, expect: EXPECT.start }).catch((error) => {
    error.message += `\nwindows on ${display}:\n(not listed on Windows)${appOutput(app)}`;
    throw error;
  });
}

// What most test files run against: a display of their own, a private home, and the app driven
// in them; `stop` ends all three.
export async function startAppOnOwnDisplay() {
  const xvfb = await startXvfb();
  const home = makeHome();
  const stopAll = async (app) => {
    await app?.stop();
    await xvfb.stop();
    home.remove();
  };
  try {
    const app = await startDrivenApp({ display: xvfb.display, env: home.env });
    return { display: xvfb.display, home, s: app.session, stop: () => stopAll(app) };
  } catch (error) {
    await stopAll();
    throw error;
  }
}
