// Microsoft's WebView2 SDK as the project pins it (shell/windows-sdk/), read straight from the
// restored package's .nupkg once its SHA-512 is the pinned one: the independent source of the
// bytes the release must carry unchanged.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';

import { ROOT } from '../support/app.mjs';
import { makeTempDir, run } from '../support/processes.mjs';

const SDK = join(ROOT, 'shell/windows-sdk');
export const RESTORE = join(ROOT, 'scripts/restore-webview2-sdk.sh');
export const WEBVIEW2_VERSION =
  /Include="Microsoft\.Web\.WebView2" Version="\[([0-9.]+)\]"/.exec(readFileSync(join(SDK, 'webview2-sdk.csproj'), 'utf8'))[1];
export const PINNED_SHA512 = readFileSync(join(SDK, 'microsoft.web.webview2.nupkg.sha512'), 'utf8').split(' ')[0];
export const NUPKG = `microsoft.web.webview2.${WEBVIEW2_VERSION}.nupkg`;
// The names the installer and dist/ give them.
export const LOADER = 'WebView2Loader.dll';
export const NOTICE = 'WebView2Loader-LICENSE.txt';

// Where NuGet keeps the package: under NUGET_PACKAGES, else ~/.nuget/packages.
export function packageFolder(packages = process.env.NUGET_PACKAGES || join(homedir(), '.nuget/packages')) {
  return join(packages, 'microsoft.web.webview2', WEBVIEW2_VERSION);
}

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The restored .nupkg, checked against the pinned SHA-512.
export function pinnedNupkg() {
  const path = join(packageFolder(), NUPKG);
  const digest = createHash('sha512').update(readFileSync(path)).digest('hex');
  assert.equal(digest, PINNED_SHA512, `${path} is not the pinned package`);
  return path;
}

// Files of the pinned package by their names inside it, read with Python's zip reader.
export async function packageFiles(...names) {
  const out = makeTempDir('brambleton-nupkg-');
  const result = await run('python3', ['-c', `
import sys, zipfile, pathlib
with zipfile.ZipFile(sys.argv[1]) as package:
    for index, name in enumerate(sys.argv[3:]):
        pathlib.Path(sys.argv[2], str(index)).write_bytes(package.read(name))
`, pinnedNupkg(), out, ...names]);
  assert.equal(result.code, 0, result.stderr);
  return names.map((_, index) => readFileSync(join(out, String(index))));
}

// The loader and its licence as Microsoft's package has them.
export async function microsoftFiles() {
  const [loader, licence] = await packageFiles('build/native/x64/WebView2Loader.dll', 'LICENSE.txt');
  return { [LOADER]: loader, [NOTICE]: licence };
}
