// The look: theme, square corners, state classes, layout rules that the user
// can see, and the offline fonts.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { datFile, savFile, SRC_DIR, startSuite } from './harness.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const withEditor = (fn, options) => suite.withEditor(fn, options);

async function loadBoth(ed) {
  await ed.choose([
    savFile('Key.sav', { money: 120000, score: 3400, hp: 80, mp: 40, exp: 900, level: 7, str: 120, mag: 999, hit: 40, dep: 1500 }),
    datFile('user.dat', { level: 7, stage: 3 }),
  ]);
}

// Jumps every running transition to its end, so computed values are final.
const settle = (ed) => ed.page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));

const computed = (ed, selector, props) => ed.page.evaluate(({ selector, props }) => {
  const style = getComputedStyle(document.querySelector(selector));
  return Object.fromEntries(props.map((p) => [p, style[p]]));
}, { selector, props });

const rect = (ed, selector) => ed.page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { left: r.left, right: r.right, width: r.width, top: r.top, bottom: r.bottom, height: r.height };
}, selector);

// Line boxes of an element's text, its hidden emoji included: one rect per line.
const textLines = (ed, selector) => ed.page.evaluate((s) => {
  const range = document.createRange();
  range.selectNodeContents(document.querySelector(s));
  const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
  return { count: lines.size, left: range.getBoundingClientRect().left };
}, selector);

const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 0.6, `${what}: ${actual} vs ${expected}`);

describe('theme and state classes', () => {
  test('the nine colours are custom properties of the root', () => withEditor(async (ed) => {
    const vars = await ed.page.evaluate(() => {
      const style = getComputedStyle(document.documentElement);
      return ['--accent', '--accent2', '--gold', '--green', '--red', '--text', '--muted', '--border', '--shadow']
        .map((name) => [name, style.getPropertyValue(name).trim()]);
    });
    assert.deepEqual(vars, [
      ['--accent', '#ff9b3c'], ['--accent2', '#ffcc77'], ['--gold', '#ffd700'],
      ['--green', '#7ecb5a'], ['--red', '#ff5e5e'], ['--text', '#fff8ee'],
      ['--muted', '#a08060'], ['--border', '#6b4518'], ['--shadow', 'rgba(255,155,60,0.15)'],
    ]);
  }));

  test('computed look of the page, its panels and their states', () => withEditor(async (ed) => {
    await loadBoth(ed);
    await ed.page.evaluate(() => showToast('✅ 확인'));
    await settle(ed);
    const table = [
      ['body', {
        fontFamily: '"Nanum Gothic", sans-serif', color: 'rgb(255, 248, 238)', padding: '24px 16px 60px',
        backgroundImage: 'linear-gradient(160deg, rgb(26, 8, 0) 0%, rgb(44, 18, 0) 25%, rgb(122, 69, 32) 55%, rgb(200, 132, 74) 80%, rgb(232, 176, 122) 100%)',
      }],
      ['header h1', {
        fontFamily: 'Jua, sans-serif', fontSize: '38.4px', color: 'rgb(255, 155, 60)', letterSpacing: '2px',
        textShadow: 'rgba(255, 155, 60, 0.5) 0px 0px 20px, rgb(92, 32, 0) 0px 2px 0px',
      }],
      ['#tabSav', {
        borderTopColor: 'rgb(126, 203, 90)', color: 'rgb(126, 203, 90)',
        backgroundColor: 'rgba(126, 203, 90, 0.08)', transitionDuration: '0s',
      }],
      ['#tabSav .fname', { display: 'block', fontWeight: '800', fontSize: '14.4px' }],
      ['#dropZone', { transitionProperty: 'all', transitionDuration: '0.2s', position: 'relative', cursor: 'pointer' }],
      ['#fileInput', { position: 'absolute', opacity: '0', cursor: 'pointer' }],
      ['.card', { backgroundColor: 'rgba(26, 8, 0, 0.65)', borderTopColor: 'rgb(107, 69, 24)', boxShadow: 'rgba(0, 0, 0, 0.3) 0px 4px 20px 0px' }],
      ['.card-title', { fontFamily: 'Jua, sans-serif', color: 'rgb(255, 155, 60)', display: 'flex' }],
      ['#money', {
        fontFamily: '"Nanum Gothic", sans-serif', fontWeight: '700', color: 'rgb(255, 248, 238)',
        transitionProperty: 'border-color, box-shadow', transitionDuration: '0.2s, 0.2s',
      }],
      ['#str', { fontWeight: '700', textAlign: 'center', transitionDuration: '0s' }],
      ['#str_val', { color: 'rgb(255, 215, 0)', fontWeight: '800' }],
      ['#str_bar', {
        backgroundImage: 'linear-gradient(90deg, rgb(255, 155, 60), rgb(255, 215, 0))',
        transitionProperty: 'width', transitionDuration: '0.3s',
      }],
      ['.btn-max', { fontFamily: 'Jua, sans-serif', whiteSpace: 'nowrap', transitionDuration: '0.15s', flexGrow: '0' }],
      ['.btn-preset', { fontFamily: '"Nanum Gothic", sans-serif', flexGrow: '1', transitionDuration: '0.15s' }],
      ['#saveBtn', {
        fontFamily: 'Jua, sans-serif', textAlign: 'start', borderTopStyle: 'none', cursor: 'pointer',
        backgroundImage: 'linear-gradient(135deg, rgb(212, 100, 10), rgb(255, 155, 60), rgb(255, 204, 68))',
      }],
      ['#toast', {
        position: 'fixed', zIndex: '100', whiteSpace: 'nowrap', fontFamily: 'Jua, sans-serif',
        backgroundColor: 'rgb(126, 203, 90)', color: 'rgb(10, 34, 0)',
        transitionProperty: 'transform', transitionDuration: '0.3s',
        transitionTimingFunction: 'cubic-bezier(0.2, 1.4, 0.4, 1)',
        pointerEvents: 'none',  // a click lands on what it covers
      }],
    ];
    for (const [selector, expected] of table) {
      assert.deepEqual(await computed(ed, selector, Object.keys(expected)), expected, selector);
    }
  }));

  test('every corner is square, in every state', () => withEditor(async (ed) => {
    await loadBoth(ed);
    await ed.page.evaluate(() => {
      showToast('⚠️ 오류', true);
      document.getElementById('dropZone').classList.add('drag');
    });
    const rounded = await ed.page.evaluate(() => [...document.querySelectorAll('*')].flatMap((el) => {
      const s = getComputedStyle(el);
      const radii = [s.borderTopLeftRadius, s.borderTopRightRadius, s.borderBottomLeftRadius, s.borderBottomRightRadius];
      return radii.every((r) => r === '0px') ? [] : [`${el.localName}#${el.id}.${el.className}: ${radii}`];
    }));
    assert.deepEqual(rounded, []);
  }));

  test('hovering the drop zone and dragging files over it look the same', () => withEditor(async (ed) => {
    const look = async () => {
      await settle(ed);
      return computed(ed, '#dropZone', ['borderTopColor', 'backgroundColor', 'boxShadow']);
    };
    const plain = await look();
    await ed.page.hover('#dropZone', { force: true });
    const hovered = await look();
    await ed.page.mouse.move(5, 5);
    await ed.page.evaluate(() => document.getElementById('dropZone').classList.add('drag'));
    const dragged = await look();
    assert.deepEqual(hovered, {
      borderTopColor: 'rgb(255, 155, 60)', backgroundColor: 'rgba(42, 21, 0, 0.75)',
      boxShadow: 'rgba(255, 155, 60, 0.15) 0px 0px 24px 0px',
    });
    assert.deepEqual(dragged, hovered);
    assert.notDeepEqual(plain, hovered);
  }));

  test('the toast rises into view, and turns red at once for an error', () => withEditor(async (ed) => {
    const place = async () => {
      await settle(ed);
      const r = await rect(ed, '#toast');
      return { bottomGap: await ed.page.evaluate(() => innerHeight) - r.bottom, center: r.left + r.width / 2 };
    };
    const hidden = await place();
    assert.equal(hidden.bottomGap, -50);
    await ed.page.evaluate(() => showToast('✅ 파일 저장 완료! 게임 폴더에 덮어쓰세요'));
    const risen = await place();
    assert.deepEqual(risen, { bottomGap: 30, center: 400 });
    await ed.page.evaluate(() => showToast('⚠️ 먼저 파일을 불러오세요', true));
    // No settling: colours must not be mid-transition.
    const colours = await computed(ed, '#toast', ['backgroundColor', 'color']);
    assert.deepEqual(colours, { backgroundColor: 'rgb(255, 94, 94)', color: 'rgb(255, 255, 255)' });
    await ed.page.evaluate(() => showToast('✅ 파일 저장 완료! 게임 폴더에 덮어쓰세요'));
    assert.deepEqual(await computed(ed, '#toast', ['backgroundColor']), { backgroundColor: 'rgb(126, 203, 90)' });
  }));
});

describe('layout', () => {
  test('one centred column, 600px wide, with aligned inputs and buttons', () => withEditor(async (ed) => {
    await loadBoth(ed);
    for (const id of ['#fileTabs', '#dropZone', '#editorSection']) {
      const r = await rect(ed, id);
      near(r.width, 600, `${id} width`);
      near(r.left, 100, `${id} left`);
    }
    const money = await rect(ed, '#money');
    for (const id of ['#score', '#level', '#stage']) near((await rect(ed, id)).width, money.width, `${id} width`);
    const hint = await rect(ed, '#money + .field-hint');
    for (const id of ['#hp', '#mp', '#exp']) {
      const r = await rect(ed, id);
      near(r.width, money.width + 12 + 60, `${id} width`);
      near(r.right, hint.right, `${id} right edge`);
    }
    const presets = await ed.page.evaluate(() => [...document.querySelectorAll('.warning-box + .card .btn-preset')]
      .map((b) => { const r = b.getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width }; }));
    assert.equal(presets.length, 4);
    near(presets[0].left, money.left, 'first preset starts under the money input');
    near(presets[3].right, hint.right, 'last preset ends at the card edge');
    for (const p of presets) near(p.width, presets[0].width, 'presets share the row');

    // The save control's label starts at its left padding.
    const save = await rect(ed, '#saveBtn');
    near((await textLines(ed, '#saveBtn')).left, save.left + 16, 'save label start');

    // A stat bar stays inside its track, even for 1500.
    const track = await ed.page.evaluate(() => {
      const t = document.getElementById('dep_bar').parentElement.getBoundingClientRect();
      return { left: t.left, right: t.right };
    });
    await settle(ed);
    const fill = await rect(ed, '#dep_bar');
    near(fill.left, track.left + 1, 'fill start');
    near(fill.right, track.right - 1, 'full fill end');
  }));

  test('in a narrow window the MAX button keeps its width and label; the toast stays on one line', () => withEditor(async (ed) => {
    await loadBoth(ed);
    const maxWide = await rect(ed, '.btn-max');
    const resetWide = await rect(ed, '.btn-max + .btn-preset');
    await ed.page.setViewportSize({ width: 300, height: 600 });
    const maxNarrow = await rect(ed, '.btn-max');
    const resetNarrow = await rect(ed, '.btn-max + .btn-preset');
    near(maxNarrow.width, maxWide.width, 'MAX width');
    assert.ok(resetNarrow.width < resetWide.width, 'the reset button gives up width');
    assert.equal((await textLines(ed, '.btn-max')).count, 1);

    const column = await rect(ed, '#editorSection');
    near(column.width, 300 - 32, 'column inside the body padding');

    await ed.page.evaluate(() => showToast('⚠️ 파일을 읽을 수 없어요: 아주아주-긴-이름의-세이브-파일-백업-사본.sav', true));
    await settle(ed);
    const toast = await rect(ed, '#toast');
    assert.ok(toast.width > 300, 'the message is wider than the window');
    assert.equal((await textLines(ed, '#toast')).count, 1);
    near(toast.left + toast.width / 2, 150, 'toast centre');
  }, { viewport: { width: 800, height: 600 } }));
});

describe('offline fonts', () => {
  test('fonts come from the page\'s own folder and all load', async () => {
    const before = suite.requests.length;
    await withEditor(async (ed) => {
      await loadBoth(ed);
      await ed.page.evaluate(() => showToast('✅'));
      const faces = await ed.page.evaluate(async () => {
        await document.fonts.ready;
        return [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.display} ${f.status}`).sort();
      });
      assert.deepEqual(faces, [
        'Jua 400 swap loaded',
        'Nanum Gothic 400 swap loaded',
        'Nanum Gothic 700 swap loaded',
        'Nanum Gothic 800 swap loaded',
      ]);
      const fetched = suite.requests.slice(before).sort();
      assert.deepEqual(fetched, [
        '/fonts/fonts.css', '/fonts/jua-400.woff2', '/fonts/nanum-gothic-400.woff2',
        '/fonts/nanum-gothic-700.woff2', '/fonts/nanum-gothic-800.woff2', '/index.html',
      ]);
      // The font sheet is imported first, by relative URL, and names its files
      // relatively too, so any origin that serves the folder works.
      const refs = await ed.page.evaluate(() => {
        const first = document.styleSheets[0].cssRules[0];
        return {
          importHref: first.href,
          sources: [...first.styleSheet.cssRules].map((r) => r.style.getPropertyValue('src')),
        };
      });
      assert.equal(refs.importHref, 'fonts/fonts.css');
      for (const src of refs.sources) assert.match(src, /^url\("[a-z0-9-]+\.woff2"\) format\("woff2"\)$/);
    });
  });

  test('every font covers each Hangul syllable of the page and printable ASCII', async () => {
    const page = await readFile(path.join(SRC_DIR, 'index.html'), 'utf8');
    const needed = new Set([...page].filter((c) => c >= '\uAC00' && c <= '\uD7A3').map((c) => c.codePointAt(0)));
    for (let cp = 0x20; cp <= 0x7e; cp++) needed.add(cp);
    const fontsDir = path.join(SRC_DIR, 'fonts');
    const fonts = (await readdir(fontsDir)).filter((f) => f.endsWith('.woff2')).sort();
    assert.deepEqual(fonts, ['jua-400.woff2', 'nanum-gothic-400.woff2', 'nanum-gothic-700.woff2', 'nanum-gothic-800.woff2']);
    // fontTools from Debian's python3-fonttools reads woff2 (with python3-brotli).
    const script = [
      'import json, sys',
      'from fontTools.ttLib import TTFont',
      'print(json.dumps({f: sorted(TTFont(f).getBestCmap()) for f in sys.argv[1:]}))',
    ].join('\n');
    const { stdout } = await promisify(execFile)('/usr/bin/python3', ['-c', script, ...fonts.map((f) => path.join(fontsDir, f))]);
    // Jua itself has no grave accent; the fallback face draws it.
    const absentFromSource = { 'jua-400.woff2': ['`'] };
    for (const [file, cmap] of Object.entries(JSON.parse(stdout))) {
      const have = new Set(cmap);
      const missing = [...needed].filter((cp) => !have.has(cp)).map((cp) => String.fromCodePoint(cp));
      const name = path.basename(file);
      assert.deepEqual(missing, absentFromSource[name] ?? [], name);
    }
  });

  test('page and fonts stay under 150 KB', async () => {
    const fontsDir = path.join(SRC_DIR, 'fonts');
    const files = [path.join(SRC_DIR, 'index.html'), ...(await readdir(fontsDir)).map((f) => path.join(fontsDir, f))];
    const sizes = await Promise.all(files.map(async (f) => (await stat(f)).size));
    const total = sizes.reduce((a, b) => a + b, 0);
    assert.ok(total < 150 * 1024, `${total} bytes`);
  });
});
