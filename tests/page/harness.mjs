// The page suite's harness: serves src/ on 127.0.0.1, drives Debian's Chromium through
// playwright-core, and makes the save files its tests load (the format: ../support/save-files.mjs).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { DAT, DAT_MIN, patterned, SAV, SAV_MIN, withFields } from '../support/save-files.mjs';

export const SRC_DIR = fileURLToPath(new URL('../../src/', import.meta.url));

export const STAT_KEYS = ['str', 'mag', 'hit', 'dep'];
export const FIELD_IDS = ['money', 'score', 'level', 'stage', 'hp', 'mp', 'exp'];

const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

export function savFile(name, fields = {}, { size = SAV_MIN + 20, seed = 1 } = {}) {
  return { name, buffer: withFields(patterned(size, seed), SAV, fields) };
}

export function datFile(name, fields = {}, { size = DAT_MIN + 8, seed = 2 } = {}) {
  return { name, buffer: withFields(patterned(size, seed), DAT, fields) };
}

export function otherFile(name, size = 40) {
  return { name, buffer: patterned(size, 9) };
}

function startServer() {
  const requests = [];
  const server = http.createServer(async (req, res) => {
    try {
      const urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      requests.push(urlPath);
      const file = path.join(SRC_DIR, urlPath === '/' ? 'index.html' : urlPath);
      if (!file.startsWith(SRC_DIR)) {
        res.writeHead(403).end();
        return;
      }
      const body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ server, requests, origin: `http://127.0.0.1:${server.address().port}` });
    });
  });
}

// One browser, one server and one reused tab per test file: each test starts
// from a fresh load of the page, which resets all of its state. A test that
// needs a context of its own (a fake clock, a viewport) asks for `fresh`.
export async function startSuite() {
  const { server, requests, origin } = await startServer();
  const executablePath = execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
  let browser;
  try {
    browser = await chromium.launch({ executablePath, args: CHROMIUM_ARGS, headless: true });
  } catch (err) {
    server.close();
    throw err;
  }
  let shared = null;
  return {
    origin,
    requests,
    async open({ fresh = false, viewport } = {}) {
      if (fresh || viewport) return openEditor(await newTab(browser, origin, viewport), true);
      shared ??= await newTab(browser, origin);
      return openEditor(shared, false);
    },
    // Runs one test in an editor, then checks that the page raised no error and asked for
    // nothing outside its own origin.
    async withEditor(fn, options) {
      const ed = await this.open(options);
      try {
        await fn(ed);
        assert.deepEqual(ed.pageErrors, []);
        assert.deepEqual(ed.foreign, []);
      } finally {
        await ed.close();
      }
    },
    async close() {
      await browser.close();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A tab whose events go to whichever editor currently uses it.
async function newTab(browser, origin, viewport = { width: 800, height: 600 }) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  const tab = { context, origin, page: null, sink: null };
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + '/')) return route.continue();
    tab.sink?.foreign.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  tab.page = page;
  page.on('download', (d) => tab.sink?.downloads.push(d));
  page.on('pageerror', (err) => tab.sink?.pageErrors.push(err));
  // Listening before the page loads makes sure the chooser is caught, not
  // opened, by the time a test clicks.
  page.on('filechooser', (chooser) => tab.sink?.choosers.push(chooser));
  return tab;
}

async function openEditor(tab, ownsContext) {
  const ed = new Editor(tab, ownsContext);
  tab.sink = ed;
  await tab.page.goto(tab.origin + '/index.html');
  await instrument(tab.page);
  return ed;
}

// Counts finished load calls, so a test can wait for the end of the call its
// choice or drop started instead of guessing how long the reads take.
async function instrument(page) {
  await page.evaluate(() => {
    window.finishedLoads = 0;
    const load = handleFiles;
    handleFiles = async (files) => {
      try {
        return await load(files);
      } finally {
        window.finishedLoads += 1;
      }
    };
  });
}

class Editor {
  constructor(tab, ownsContext) {
    this.tab = tab;
    this.page = tab.page;
    this.ownsContext = ownsContext;
    this.downloads = [];
    this.foreign = [];
    this.pageErrors = [];
    this.choosers = [];
    this.taken = 0;
  }

  async close() {
    if (this.tab.sink === this) this.tab.sink = null;
    if (this.ownsContext) await this.tab.context.close();
  }

  async loadsSoFar() {
    return this.page.evaluate(() => window.finishedLoads);
  }

  async untilLoadsReach(count) {
    await this.page.waitForFunction((n) => window.finishedLoads >= n, count);
  }

  // Picks files in the chooser; each is {name, buffer} or a path on disk.
  async choose(files) {
    const before = await this.loadsSoFar();
    await this.page.setInputFiles('#fileInput', files.map((f) => (
      typeof f === 'string' ? f : { name: f.name, mimeType: 'application/octet-stream', buffer: f.buffer }
    )));
    await this.untilLoadsReach(before + 1);
  }

  // A DataTransfer holding in-memory files ({name, buffer}) and, given by
  // their index, files currently picked in the chooser, which stay backed by
  // the disk.
  async dataTransfer(files) {
    return this.page.evaluateHandle((files) => {
      const dt = new DataTransfer();
      const picked = document.getElementById('fileInput').files;
      for (const f of files) {
        if (typeof f === 'number') dt.items.add(picked[f]);
        else dt.items.add(new File([new Uint8Array(f.bytes)], f.name));
      }
      return dt;
    }, files.map((f) => (typeof f === 'number' ? f : { name: f.name, bytes: [...f.buffer] })));
  }

  // Drops onto `selector`; the file input lies on top of the drop zone, so a
  // real drop on the zone lands on it first.
  async drop(files, selector = '#fileInput') {
    const before = await this.loadsSoFar();
    const dataTransfer = await this.dataTransfer(files);
    await this.page.dispatchEvent(selector, 'drop', { dataTransfer });
    await dataTransfer.dispose();
    if (selector === '#fileInput' || selector === '#dropZone') await this.untilLoadsReach(before + 1);
  }

  async values() {
    return this.page.evaluate((ids) => Object.fromEntries(
      ids.map((id) => [id, document.getElementById(id)?.value ?? null]),
    ), [...FIELD_IDS, ...STAT_KEYS]);
  }

  async fill(edits) {
    for (const [id, text] of Object.entries(edits)) await this.page.fill('#' + id, text);
  }

  async tabs() {
    return this.page.evaluate(() => ({
      sav: [document.getElementById('savStatus').textContent, document.getElementById('tabSav').className],
      dat: [document.getElementById('datStatus').textContent, document.getElementById('tabDat').className],
    }));
  }

  async toast() {
    return this.page.evaluate(() => {
      const t = document.getElementById('toast');
      return { text: t.textContent, className: t.className };
    });
  }

  async editorVisible() {
    return this.page.evaluate(() => document.getElementById('editorSection').classList.contains('visible'));
  }

  // Waits until `count` more downloads have started and returns them with
  // their names and bytes, in the order the page offered them.
  async nextDownloads(count) {
    const until = this.taken + count;
    while (this.downloads.length < until) await this.page.waitForEvent('download');
    const fresh = this.downloads.slice(this.taken, until);
    this.taken = until;
    return Promise.all(fresh.map(async (d) => ({
      name: d.suggestedFilename(),
      bytes: await readFile(await d.path()),
    })));
  }

  async save(expectedCount) {
    await this.page.click('#saveBtn');
    return this.nextDownloads(expectedCount);
  }
}
