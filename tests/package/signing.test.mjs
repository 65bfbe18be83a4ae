// A signed release, as a maintainer with a code-signing certificate makes one, here with a
// throwaway certificate and an RFC 3161 time-stamping service of the test's own (both openssl, the
// service on 127.0.0.1). Both files verify against that certificate with a time stamp; the signed
// program, as the signed installer installs it under Wine, passes every image check, is the
// unsigned program once its signature is removed, and starts; Microsoft's WebView2Loader.dll, in
// dist/ and as installed, is left byte for byte as Microsoft's package has it, Microsoft's
// signature and all; SHA256SUMS holds the signed files and the loader's true digest.
// The password is on no command line of anything the release step starts and in none of its
// output; a release step that cannot sign says why and leaves dist/ as it was.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { ROOT } from '../support/app.mjs';
import { closeWindow, startXvfb, waitForWindow } from '../support/linux-desktop.mjs';
import { makeTempDir, run } from '../support/processes.mjs';
import { APP_CONFIG } from './release.mjs';
import { LOADER, microsoftFiles, NOTICE, sha256 } from './webview2.mjs';
import { makeWinePrefix } from './wine.mjs';

const { productName: name, version } = APP_CONFIG;
const DEB = `${name}_${version}_amd64.deb`;
const INSTALLER = `${name}-${version}-setup-x64.exe`;
const UNSIGNED_PROGRAM = process.env.BRAMBLETON_WINDOWS_EXE || join(ROOT, 'build-windows', `${name}.exe`);
const PASSWORD = `correct horse ${randomBytes(6).toString('hex')} staple`;
const WRONG_PASSWORD = `wrong horse ${randomBytes(6).toString('hex')} staple`;
const FIRST_WINDOW_MS = 120_000;

let keys;
let microsoft;
let certificate;
let signingCertificate;
let timestampCertificate;
let service;

async function ok(command, args, env = {}) {
  const result = await run(command, args, env);
  assert.equal(result.code, 0, `${command} ${args.join(' ')}:\n${result.stdout}${result.stderr}`);
  return result;
}

async function makeCertificate(stem, subject, usage) {
  await ok('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', subject,
    '-keyout', join(keys, `${stem}.key`), '-out', join(keys, `${stem}.pem`),
    '-addext', `extendedKeyUsage=${usage}`, '-addext', 'keyUsage=critical,digitalSignature']);
  return join(keys, `${stem}.pem`);
}

// An RFC 3161 service: each query is answered by `openssl ts -reply`, signed by its own authority.
async function startTimestampService() {
  const config = join(keys, 'tsa.cnf');
  writeFileSync(join(keys, 'tsa.serial'), '01\n');
  writeFileSync(config, [
    '[tsa]', 'default_tsa = test_tsa', '[test_tsa]',
    `serial = ${join(keys, 'tsa.serial')}`, `signer_cert = ${timestampCertificate}`,
    `signer_key = ${join(keys, 'tsa.key')}`, 'signer_digest = sha256', 'default_policy = 1.2.3.4.1',
    'digests = sha256, sha384, sha512', 'accuracy = secs:1', 'ess_cert_id_alg = sha256', '',
  ].join('\n'));
  let answered = 0;
  const server = createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', async () => {
      const query = join(keys, `query-${answered}.tsq`);
      const reply = join(keys, `reply-${answered}.tsr`);
      writeFileSync(query, Buffer.concat(chunks));
      const made = await run('openssl', ['ts', '-reply', '-config', config, '-queryfile', query, '-out', reply]);
      if (made.code !== 0 || request.headers['content-type'] !== 'application/timestamp-query') {
        response.writeHead(400).end();
        return;
      }
      answered += 1;
      response.writeHead(200, { 'Content-Type': 'application/timestamp-reply' }).end(readFileSync(reply));
    });
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    answered: () => answered,
    close: () => new Promise((done) => server.close(done)),
  };
}

before(async () => {
  microsoft = await microsoftFiles();
  keys = makeTempDir('brambleton-signing-');
  signingCertificate = await makeCertificate('signer', '/CN=brambleton test signer', 'codeSigning');
  timestampCertificate = await makeCertificate('tsa', '/CN=brambleton test time stamps', 'critical,timeStamping');
  certificate = join(keys, 'signer.p12');
  await ok('openssl', ['pkcs12', '-export', '-inkey', join(keys, 'signer.key'), '-in', signingCertificate,
    '-out', certificate, '-passout', 'env:TEST_CERTIFICATE_PASSWORD'], { TEST_CERTIFICATE_PASSWORD: PASSWORD });
  service = await startTimestampService();
});
after(async () => {
  await service?.close();
});

// A file signed by Microsoft alone, its signature whole: one signer, Microsoft Corporation, and the
// digest the signature holds is the file's own. (Its chain does not verify here: Microsoft's root
// is not among Debian's certificates.)
async function checkMicrosoftSignature(file) {
  const { stdout } = await run('osslsigncode', ['verify', '-in', file]);
  assert.deepEqual(stdout.match(/^Signature Index: .*$/gm), ['Signature Index: 0  (Primary Signature)'], stdout);
  const signers = [...stdout.matchAll(/^Signer's certificate:\n\t-+\n((?:\t.*\n)+)/gm)]
    .map((match) => [...match[1].matchAll(/^\t\tSubject: (.*)$/gm)].map((subject) => subject[1]));
  assert.deepEqual(signers, [['/C=US/ST=Washington/L=Redmond/O=Microsoft Corporation/CN=Microsoft Corporation']], stdout);
  const current = /^Current message digest +: ([0-9A-F]+)/m.exec(stdout)?.[1];
  const calculated = /^Calculated message digest +: ([0-9A-F]+)/m.exec(stdout)?.[1];
  assert.ok(current && current === calculated, `the signature's digest is not the file's:\n${stdout}`);
}

// The release step into DIST with the signing variables given (and no others), every program
// it starts recorded with its command line and environment.
async function release(dist, signing) {
  const trace = join(makeTempDir('brambleton-trace-'), 'exec.txt');
  const env = {
    BRAMBLETON_DIST_DIR: dist,
    // The time-stamping service is on this machine, whatever proxy the environment names.
    no_proxy: '127.0.0.1', NO_PROXY: '127.0.0.1',
    BRAMBLETON_SIGNING_CERTIFICATE: undefined, BRAMBLETON_SIGNING_PASSWORD: undefined, BRAMBLETON_TIMESTAMP_URL: undefined,
    ...signing,
  };
  const result = await run('strace', ['-f', '-qq', '-v', '-s', '1000000', '--seccomp-bpf', '-e', 'trace=execve', '-o', trace,
    'bash', join(ROOT, 'scripts/package.sh')], env);
  const started = readFileSync(trace, 'utf8').split('\n').filter((line) => line.includes(' execve('));
  return { ...result, started };
}

// What carries a password: the release's output, and each program's command line (the path and
// arguments before its environment) and environment. The release step itself gets it from its
// caller in its environment; nothing it starts may.
function checkPasswordKept(secret, { stdout, stderr, started }) {
  assert.ok(!stdout.includes(secret) && !stderr.includes(secret), 'the password is in the release step\'s output');
  assert.ok(started.length > 1, 'no program was recorded');
  const [itself, ...children] = started;
  assert.match(itself, /execve\("[^"]*\/bash", \["bash", "[^"]*\/scripts\/package\.sh"\], \[/);
  for (const line of started) {
    const commandLine = line.slice(0, line.indexOf('], [') + 1);
    assert.ok(!commandLine.includes(secret), `the password is on a command line: ${commandLine}`);
  }
  const told = children.filter((line) => line.includes(secret));
  assert.deepEqual(told, [], 'a program the release step started got the password');
}

describe('a signed release', { timeout: 600_000 }, () => {
  let dist;
  let signed;
  let xvfb;
  let wine;
  let installed;
  before(async () => {
    dist = join(makeTempDir('brambleton-signed-'), 'dist');
    signed = await release(dist, {
      BRAMBLETON_SIGNING_CERTIFICATE: certificate, BRAMBLETON_SIGNING_PASSWORD: PASSWORD, BRAMBLETON_TIMESTAMP_URL: service.url,
    });
  });
  after(async () => {
    await wine?.stop();
    await xvfb?.stop();
  });

  test('is made, and neither its output nor any command line carries the password', () => {
    assert.equal(signed.code, 0, signed.stdout + signed.stderr);
    checkPasswordKept(PASSWORD, signed);
    for (const file of readdirSync(dist)) {
      const bytes = readFileSync(join(dist, file));
      assert.ok(!bytes.includes(PASSWORD) && !bytes.includes(Buffer.from(PASSWORD, 'utf16le')), `${file} holds the password`);
    }
  });

  test('the installer verifies against the certificate, with a time stamp of the service; SHA256SUMS holds the signed files', async () => {
    const { stdout } = await ok('osslsigncode', ['verify', '-CAfile', signingCertificate, '-TSA-CAfile', timestampCertificate,
      '-in', join(dist, INSTALLER)]);
    assert.match(stdout, /^Signature verification: ok$/m);
    assert.match(stdout, /^Timestamp Server Signature verification: ok$/m);
    // One time stamp for the program, one for the installer.
    assert.equal(service.answered(), 2);
    assert.deepEqual(readdirSync(dist).sort(), ['SHA256SUMS', INSTALLER, DEB, LOADER, NOTICE].sort());
    const sums = await ok('bash', ['-c', 'cd "$1" && sha256sum --check --strict SHA256SUMS', 'check', dist]);
    assert.equal(sums.stdout, `${NOTICE}: OK\n${LOADER}: OK\n${INSTALLER}: OK\n${DEB}: OK\n`);
    const listed = readFileSync(join(dist, 'SHA256SUMS'), 'utf8');
    assert.ok(listed.includes(`${sha256(microsoft[LOADER])}  ${LOADER}\n`), `SHA256SUMS does not give the package's digest of ${LOADER}`);
  });

  test('Microsoft\'s loader in dist/ is not signed again: the package\'s bytes, Microsoft\'s signature intact', async () => {
    for (const file of [LOADER, NOTICE]) assert.ok(readFileSync(join(dist, file)).equals(microsoft[file]), `${file} differs from the package's`);
    await checkMicrosoftSignature(join(dist, LOADER));
  });

  describe('the signed program, as the signed installer installs it under Wine', () => {
    before(async () => {
      xvfb = await startXvfb();
      wine = await makeWinePrefix(xvfb.display);
      const result = await wine.run([join(dist, INSTALLER), '/S']);
      assert.equal(result.code, 0, `installer exit code (stderr: ${result.stderr})`);
      installed = join(wine.user, 'AppData/Local/Programs', name, `${name}.exe`);
    });

    test('verifies against the certificate, with a time stamp', async () => {
      const { stdout } = await ok('osslsigncode', ['verify', '-CAfile', signingCertificate, '-TSA-CAfile', timestampCertificate,
        '-in', installed]);
      assert.match(stdout, /^Signature verification: ok$/m);
      assert.match(stdout, /^Timestamp Server Signature verification: ok$/m);
    });

    test('Microsoft\'s loader and its licence beside it are the package\'s bytes, Microsoft\'s signature intact', async () => {
      for (const file of [LOADER, NOTICE]) {
        assert.ok(readFileSync(join(installed, '..', file)).equals(microsoft[file]), `the installed ${file} differs from the package's`);
      }
      await checkMicrosoftSignature(join(installed, '..', LOADER));
    });

    test('passes every check of the image, and without its signature is the unsigned program', async () => {
      await ok('/usr/bin/python3', [join(ROOT, 'shell/tests/windows/check_image.py'), installed,
        join(ROOT, 'shell/config/app.json'), join(ROOT, 'shell/icons/windows'),
        join(ROOT, 'shell/src/platform/windows/brambleton.manifest')]);
      const unsigned = join(makeTempDir('brambleton-unsigned-'), `${name}.exe`);
      await ok('osslsigncode', ['remove-signature', '-in', installed, '-out', unsigned]);
      assert.ok(readFileSync(unsigned).equals(readFileSync(UNSIGNED_PROGRAM)), 'differs from the unsigned program');
      assert.ok(!readFileSync(installed).equals(readFileSync(UNSIGNED_PROGRAM)), 'the installed program is not signed');
    });

    test('starts: without a WebView2 runtime it says so in its message box and ends with 101', async () => {
      const app = wine.start([installed]);
      try {
        const box = await waitForWindow(xvfb.display, name, FIRST_WINDOW_MS, app);
        await closeWindow(xvfb.display, box);
        const end = await app.exit;
        assert.equal(end.code, 101, end.stderr);
        assert.match(end.stderr, /Failed to setup app: the Microsoft Edge WebView2 Runtime was not found/);
      } finally {
        await app.stop();
      }
    });
  });
});

describe('a release step that cannot sign', { timeout: 300_000 }, () => {
  const cases = [
    {
      name: 'a wrong password: before anything is built',
      signing: () => ({ BRAMBLETON_SIGNING_CERTIFICATE: certificate, BRAMBLETON_SIGNING_PASSWORD: WRONG_PASSWORD }),
      message: /^release: the signing certificate \S+signer\.p12 does not open with the password in BRAMBLETON_SIGNING_PASSWORD \(a wrong password, or not a PKCS#12 file\)$/m,
      builds: false,
    },
    {
      name: 'a certificate without its password',
      signing: () => ({ BRAMBLETON_SIGNING_CERTIFICATE: certificate }),
      message: /^release: BRAMBLETON_SIGNING_CERTIFICATE is set but BRAMBLETON_SIGNING_PASSWORD is not/m,
      builds: false,
    },
    {
      name: 'a time-stamping service that does not answer: the program is not signed, nothing is packed',
      signing: () => ({
        BRAMBLETON_SIGNING_CERTIFICATE: certificate, BRAMBLETON_SIGNING_PASSWORD: PASSWORD, BRAMBLETON_TIMESTAMP_URL: 'http://127.0.0.1:9/',
      }),
      message: new RegExp(`^release: signing ${name}\\.exe failed \\(osslsigncode's report above\\)$`, 'm'),
      builds: true,
    },
  ];
  const ran = (started, program) => started.some((line) => new RegExp(`execve\\("[^"]*/${program}", \\[`).test(line));
  for (const { name: title, signing, message, builds } of cases) {
    test(title, async () => {
      // dist/ as an earlier release left it.
      const dist = join(makeTempDir('brambleton-unsigned-dist-'), 'dist');
      await ok('mkdir', [dist]);
      const earlier = { [DEB]: 'the earlier package\n', SHA256SUMS: 'the earlier sums\n' };
      for (const [file, text] of Object.entries(earlier)) writeFileSync(join(dist, file), text);

      const result = await release(dist, signing());
      assert.notEqual(result.code, 0, 'the release step reported success');
      assert.match(result.stderr, message);
      assert.equal(ran(result.started, 'cmake'), builds, builds ? 'nothing was built' : 'the release step built before it failed');
      for (const packer of ['dpkg-deb', 'makensis']) assert.ok(!ran(result.started, packer), `${packer} ran`);
      for (const secret of [PASSWORD, WRONG_PASSWORD]) checkPasswordKept(secret, result);
      assert.deepEqual(readdirSync(dist).sort(), Object.keys(earlier).sort());
      for (const [file, text] of Object.entries(earlier)) assert.equal(readFileSync(join(dist, file), 'utf8'), text, file);
      assert.ok(!existsSync(join(dist, INSTALLER)));
    });
  }
});
