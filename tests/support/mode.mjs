// The two ways the end-to-end suite runs the real app, and what differs between them:
// - linux: the app under Xvfb, started and driven by WebKitWebDriver;
// - windows: the app on the Windows desktop with the real WebView2 runtime, started by the harness
//   with a remote-debugging port and a user data folder of the test's own, and driven by Microsoft
//   Edge WebDriver attached to that port (its debuggerAddress).
// The test files are the same in both; what still needs Linux is skipped by name in Windows mode
// (tests/e2e/linux-only.mjs).

export function chooseMode(platform = process.platform) {
  if (platform === 'linux') return 'linux';
  if (platform === 'win32') return 'windows';
  throw new Error(`the end-to-end suite runs on Linux or Windows, not on ${platform}`);
}

// The mode of this run.
export const MODE = chooseMode();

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
