// The two ways the end-to-end suite runs the real app, and what differs between them:
// - linux: the app under Xvfb, started and driven by WebKitWebDriver;
// - windows: the app on the Windows desktop with the real WebView2 runtime, started by the harness
//   with a remote-debugging port and a user data folder of the test's own, and driven by Microsoft
//   Edge WebDriver attached to that port (its debuggerAddress).
// The test files are the same in both; what still needs Linux is skipped by name in Windows mode.

export function chooseMode(platform = process.platform) {
  if (platform === 'linux') return 'linux';
  if (platform === 'win32') return 'windows';
  throw new Error(`the end-to-end suite runs on Linux or Windows, not on ${platform}`);
}

// What the WebDriver session is asked for. WebKitWebDriver starts the app itself; Microsoft Edge
// WebDriver attaches to the app the harness started, through the runtime's debugging port.
export function driverCapabilities(mode, { binary, debuggerAddress }) {
  if (mode === 'windows') {
    return { alwaysMatch: { browserName: 'webview2', 'ms:edgeOptions': { debuggerAddress } } };
  }
  return { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } } };
}

// The environment the Windows app is started with: the runtime opens its debugging port on
// 127.0.0.1 (the runtime reads its additional arguments itself), and its profile and the app's log
// go to the test's own folder.
export function windowsAppEnvironment({ debuggingPort, userDataFolder }) {
  return {
    WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: `--remote-debugging-port=${debuggingPort}`,
    WEBVIEW2_USER_DATA_FOLDER: userDataFolder,
  };
}

// Tests (or groups) that still need Linux, by name, and why; docs/windows.md lists them too.
export const LINUX_ONLY = {
  'the accessibility registry': 'reads the app through AT-SPI on a D-Bus session bus',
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
};

// Why `name` is skipped in `mode`, or false when it runs.
export function skipReason(mode, name) {
  return mode === 'windows' && Object.hasOwn(LINUX_ONLY, name) ? `needs Linux: ${LINUX_ONLY[name]}` : false;
}
