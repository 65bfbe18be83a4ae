// The two ways the end-to-end suite runs the real app, and what differs between them:
// - linux: the app under Xvfb, started and driven by WebKitWebDriver;
// - windows: the app on the Windows desktop with the real WebView2 runtime, started by the harness
//   with a remote-debugging port and a user data folder of the test's own, and driven by Microsoft
//   Edge WebDriver attached to that port (its debuggerAddress). Those two reach the runtime through
//   its environment variables, or through HKLM policy values when the tests run elevated.
// The test files are the same in both; what still needs Linux is skipped by name in Windows mode
// (tests/e2e/linux-only.mjs).
import { win32 } from 'node:path';

export function chooseMode(platform = process.platform) {
  if (platform === 'linux') return 'linux';
  if (platform === 'win32') return 'windows';
  throw new Error(`the end-to-end suite runs on Linux or Windows, not on ${platform}`);
}

// The mode of this run.
export const MODE = chooseMode();

// What the WebDriver session is asked for. WebKitWebDriver starts the app itself; Microsoft Edge
// WebDriver attaches to the app the harness started, through the runtime's debugging port.
export function driverCapabilities(mode, { binary, debuggerAddress, args = [] }) {
  if (mode === 'windows') {
    return { alwaysMatch: { browserName: 'webview2', 'ms:edgeOptions': { debuggerAddress } } };
  }
  return { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } };
}

// The environment the Windows app is started with: the runtime opens its debugging port on
// 127.0.0.1 (the runtime reads its additional arguments itself), and its profile and the app's log
// go to the test's own folder. runtimeSettingsFor says how these reach an elevated runtime.
export function windowsAppEnvironment({ debuggingPort, userDataFolder }) {
  return {
    WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: `--remote-debugging-port=${debuggingPort}`,
    WEBVIEW2_USER_DATA_FOLDER: userDataFolder,
  };
}

// Since runtime 150 an elevated process's runtime ignores every WEBVIEW2_* variable and the HKCU
// policies; only the HKLM policies count, and an elevated process may write them. GitHub's hosted
// runners run elevated.
export const RUNTIME_POLICIES = String.raw`HKLM\Software\Policies\Microsoft\Edge\WebView2`;
const POLICY_OF_VARIABLE = {
  WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: 'AdditionalBrowserArguments',
  WEBVIEW2_USER_DATA_FOLDER: 'UserDataFolder',
};

// How the runtime's settings in `environment` reach the app at `binary`: as they are when the tests
// are not elevated; else as policy values named by the program's file name (`*` would not do for
// the user data folder), and left out of the app's environment, inherited ones too (undefined
// removes a variable): the app reads the variable before the policy, and the two must agree.
export function runtimeSettingsFor({ elevated, binary, environment }) {
  if (!elevated) return { environment: { ...environment }, policies: [] };
  const name = win32.basename(binary);
  const rest = { ...environment };
  const policies = [];
  for (const [variable, setting] of Object.entries(POLICY_OF_VARIABLE)) {
    const data = rest[variable];
    rest[variable] = undefined;
    if (data !== undefined && data !== '') policies.push({ key: `${RUNTIME_POLICIES}\\${setting}`, name, data });
  }
  return { environment: rest, policies };
}

// The `reg` command lines for one policy value: whether it is there, writing it, removing it. The
// 64-bit view is the one an x64 app reads, whatever the bitness of the Node.js that writes.
export const policyQuery = ({ key, name }) => ['query', key, '/v', name, '/reg:64'];
export const policyAdd = ({ key, name, data }) => ['add', key, '/v', name, '/t', 'REG_SZ', '/d', data, '/f', '/reg:64'];
export const policyDelete = ({ key, name }) => ['delete', key, '/v', name, '/f', '/reg:64'];

// An elevated token carries the High mandatory level (S-1-16-12288), or System's (S-1-16-16384)
// for a service; `whoami /groups` lists it by its SID in every language.
export const ELEVATION_QUERY = ['whoami', ['/groups', '/fo', 'csv', '/nh']];
export function elevatedFromGroups(groups) {
  return /\bS-1-16-(?:12288|16384)\b/.test(groups);
}
