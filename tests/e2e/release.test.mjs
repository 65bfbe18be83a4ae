// A release changes only shell/config/app.json (and the changelog): the test build made from a
// copy of it with another version and a content-security policy shows both reach the running
// program from that file alone — the version the app reports and logs, and a policy that keeps the
// page's inline script from running in the real window.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { BUILD, literal, PRODUCT_NAME } from '../support/app.mjs';
import { makeHome, startXvfb } from '../support/desktop.mjs';
import { EXPECT, waitFor } from '../support/processes.mjs';
import { startDrivenApp } from '../support/webdriver.mjs';
import { describe, test } from './linux-only.mjs';

describe('a release made by changing app.json alone', { timeout: 60_000 }, () => {
  let settings;
  let xvfb;
  let home;
  let app;
  let s;
  before(async () => {
    settings = JSON.parse(readFileSync(join(BUILD, 'generated', 'release_variant', 'app.json'), 'utf8'));
    xvfb = await startXvfb();
    home = makeHome();
    app = await startDrivenApp({
      display: xvfb.display, env: home.env, binary: join(BUILD, 'tests', 'brambleton_release_variant'),
    });
    s = app.session;
  });
  after(async () => {
    await app?.stop();
    await xvfb?.stop();
    home?.remove();
  });

  test('the app reports and logs the version app.json gives', async () => {
    assert.deepEqual(await s.invoke('plugin:app|version'), { ok: true, value: settings.version });
    const log = () => (existsSync(home.log) ? readFileSync(home.log, 'utf8') : '');
    await waitFor(() => log().includes(`start: ${PRODUCT_NAME} `), 'the start in the log', { expect: EXPECT.start });
    assert.match(log(), new RegExp(`start: ${literal(PRODUCT_NAME)} ${literal(settings.version)}, GTK`));
  });

  test("the page comes with app.json's content-security policy, which keeps its inline script from running", async () => {
    const served = await s.executeAsync(`const done = arguments[0];
      fetch(location.href).then((r) => done(r.headers.get('content-security-policy')), (e) => done('error ' + e));`);
    assert.equal(served, settings.app.security.csp);
    // The page's own functions are never defined; the shell's scripts, which are not the page's, still run.
    assert.equal(await s.execute('return typeof saveFiles + " " + typeof handleFiles'), 'undefined undefined');
    assert.equal(await s.execute('return typeof window.__SHELL__'), 'object');
  });
});
