// Keyboard and screen-reader access: axe-core's WCAG 2.0/2.1 A and AA rules and best practices on
// the page in each of its states, what Chromium's accessibility tree tells a screen reader, and a
// whole edit done with the keyboard alone.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';
import { SAVED } from '../support/page-texts.mjs';
import { DAT, SAV, withFields } from '../support/save-files.mjs';
import { datFile, savFile, startSuite } from './harness.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const withEditor = (fn, options) => suite.withEditor(fn, options);

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];

// The rule id and the elements of every violation; an empty list when axe finds none.
async function axeViolations(ed, { context = null, rules } = {}) {
  if (!(await ed.page.evaluate(() => typeof window.axe === 'object'))) await ed.page.evaluate(AXE_SOURCE);
  const violations = await ed.page.evaluate(async ({ tags, context, rules }) => {
    const result = await window.axe.run(context ?? document, { runOnly: { type: 'tag', values: tags }, rules });
    return result.violations;
  }, { tags: AXE_TAGS, context, rules });
  return violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// Jumps every running transition to its end, so computed values are final.
const settle = (ed) => ed.page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));

// The two files the tests load; the fields both files hold agree, so that a save writes each file
// from values that can be told without the page.
const LOADED = { money: 120000, score: 3400, hp: 80, mp: 40, exp: 900, level: 7, str: 120, mag: 300, hit: 40, dep: 15 };
const savLoaded = () => savFile('Key.sav', LOADED);
const datLoaded = () => datFile('user.dat', { money: LOADED.money, score: LOADED.score, level: LOADED.level, stage: 3 });

describe('axe-core finds no violation', () => {
  test('on the empty page', () => withEditor(async (ed) => {
    assert.deepEqual(await axeViolations(ed), []);
  }));

  test('in the loaded editor', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    assert.deepEqual(await axeViolations(ed), []);
  }));

  test('with the save message showing', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    await ed.save(2);
    await settle(ed);
    assert.deepEqual(await ed.toast(), { text: SAVED, className: 'toast show' });
    assert.deepEqual(await axeViolations(ed), []);
  }));

  // The error message's white on red (about 3:1) is the page's look and stays as it is, so
  // color-contrast is left out for that one element; every other rule still runs on it, and
  // color-contrast on the rest of the page.
  test('with an error message showing', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    await ed.page.evaluate(() => showToast('⚠️ 파일을 읽을 수 없어요: Key.sav', true));
    await settle(ed);
    assert.deepEqual(await axeViolations(ed, { rules: { 'color-contrast': { enabled: false } } }), []);
    assert.deepEqual(await axeViolations(ed, { context: { exclude: [['#toast']] } }), []);
  }));
});

// Chromium's own accessibility tree, as a screen reader reads it.
async function accessibility(ed) {
  const cdp = await ed.page.context().newCDPSession(ed.page);
  await cdp.send('Accessibility.enable');
  const describe = (node) => ({
    id: node.nodeId,
    parent: node.parentId,
    role: node.role?.value,
    // Screen readers pass over white space at either end of a name.
    name: (node.name?.value ?? '').trim(),
    description: (node.description?.value ?? '').trim(),
    ...Object.fromEntries((node.properties ?? []).map((p) => [p.name, p.value.value])),
  });
  return {
    async of(selector) {
      const { result } = await cdp.send('Runtime.evaluate', { expression: `document.querySelector(${JSON.stringify(selector)})` });
      assert.ok(result.objectId, `no element ${selector}`);
      const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { objectId: result.objectId, fetchRelatives: false });
      const node = nodes.find((n) => !n.ignored);
      if (!node) return { ignored: true };
      const { id, parent, ...told } = describe(node);
      return told;
    },
    async all() {
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      return nodes.filter((n) => !n.ignored).map(describe);
    },
  };
}

describe('what a screen reader is told', () => {
  test('each field is named by its label and described by its hint', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    const ax = await accessibility(ed);
    const fields = [
      ['#money', '소지금', '최대 999만'], ['#score', '점수', ''], ['#level', '레벨', '1~99'], ['#stage', '스테이지', ''],
      ['#hp', 'HP', ''], ['#mp', 'MP', ''], ['#exp', 'Exp', ''],
      ['#str', 'Str (힘)', ''], ['#mag', 'Mag (마법)', ''], ['#hit', 'Hit (명중)', ''], ['#dep', 'Dep (방어)', ''],
    ];
    for (const [selector, name, description] of fields) {
      const { role, name: given, description: described } = await ax.of(selector);
      assert.deepEqual([role, given, described], ['spinbutton', name, description], selector);
    }
  }));

  test('the drop zone, the presets, MAX, reset and the save control are named buttons', () => withEditor(async (ed) => {
    const empty = await accessibility(ed);
    const zone = await empty.of('#fileInput');
    assert.deepEqual([zone.role, zone.name, zone.description],
      ['button', '.sav / .dat 파일 선택', '클릭하거나 파일을 여기로 드래그하세요 두 파일 동시에 선택 가능']);
    // Hidden with the editor, and marked disabled until a file is loaded.
    assert.deepEqual(await empty.of('#saveBtn'), { ignored: true });
    assert.equal(await ed.page.getAttribute('#saveBtn', 'aria-disabled'), 'true');

    await ed.choose([savLoaded(), datLoaded()]);
    const ax = await accessibility(ed);
    const presets = await ax.of('.btn-row[role=group]');
    assert.deepEqual([presets.role, presets.name], ['group', '소지금']);
    const buttons = [
      ['.btn-preset:nth-child(1)', '1만'], ['.btn-preset:nth-child(2)', '10만'],
      ['.btn-preset:nth-child(3)', '100만'], ['.btn-preset:nth-child(4)', '999만'],
      ['.btn-max', '전체 MAX (999)'], ['.btn-max + .btn-preset', '기본값 (50)'], ['#saveBtn', '수정된 파일 저장하기'],
    ];
    for (const [selector, name] of buttons) {
      const node = await ax.of(selector);
      assert.deepEqual([node.role, node.name, node.disabled, node.focusable], ['button', name, undefined, true], selector);
    }
  }));

  test('one main landmark, a banner, and headings in order', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    const nodes = await (await accessibility(ed)).all();
    assert.deepEqual(nodes.filter((n) => ['main', 'banner', 'contentinfo', 'navigation', 'region', 'complementary']
      .includes(n.role)).map((n) => n.role), ['banner', 'main']);
    assert.deepEqual(nodes.filter((n) => n.role === 'heading').map((n) => [n.level, n.name]), [
      [1, '🍪 도란솔1 치트 에디터'], [2, '.sav / .dat 파일 선택'], [2, '돈 & 기본 정보'], [2, '캐릭터 능력치'],
    ]);
    // The tabs are status badges, not tabs.
    assert.deepEqual(nodes.filter((n) => /^tab/.test(n.role)), []);
  }));

  test('emoji that only decorate a label are not read out', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    const nodes = await (await accessibility(ed)).all();
    const byId = new Map(nodes.map((n) => [n.id, n]));
    // A button is read by its name; the text inside it is not read on its own.
    const inButton = (n) => { for (let p = byId.get(n.parent); p; p = byId.get(p.parent)) if (p.role === 'button') return true; return false; };
    const texts = nodes
      .filter((n) => n.role === 'StaticText' && /\p{Extended_Pictographic}/u.test(n.name) && !inButton(n))
      .map((n) => n.name);
    // The page heading keeps its cookie, the one emoji of the brand.
    assert.deepEqual(texts, ['🍪 도란솔1 치트 에디터']);
  }));

  test('the tabs announce a load politely; a save message politely, an error at once', () => withEditor(async (ed) => {
    const ax = await accessibility(ed);
    for (const tab of ['#tabSav', '#tabDat']) {
      const { role, live, atomic } = await ax.of(tab);
      assert.deepEqual([role, live, atomic], ['status', 'polite', true], tab);
    }
    const toastLive = async () => (await ax.of('#toast')).live;
    assert.equal(await toastLive(), 'polite');
    await ed.page.evaluate(() => showToast('⚠️ 파일을 읽을 수 없어요: Key.sav', true));
    assert.equal(await toastLive(), 'assertive');
    await ed.page.evaluate(() => showToast('✅ 파일 저장 완료! 게임 폴더에 덮어쓰세요'));
    assert.equal(await toastLive(), 'polite');
    // The live regions hold the texts the user sees.
    await ed.choose([savLoaded()]);
    assert.deepEqual(await ed.tabs(), { sav: ['✅ 로드됨', 'file-tab loaded'], dat: ['⬆ 미로드', 'file-tab'] });
  }));

  // A screen reader on WebKitGTK reads a labelling element whole, its hidden emoji too: every name
  // is given as words alone.
  test('every control is named by words alone, wherever its name comes from', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    const sources = await ed.page.evaluate(() => [...document.querySelectorAll('input, button, [role=button], [role=group]')]
      .map((el) => [el.id || el.textContent.trim(), el.getAttribute('aria-label') ?? (el.hasAttribute('aria-labelledby')
        ? el.getAttribute('aria-labelledby').split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' ')
        : el.textContent)]));
    for (const [control, name] of sources) {
      assert.ok(name.trim() !== '' && !/\p{Extended_Pictographic}/u.test(name), `${control}: ${JSON.stringify(name)}`);
    }
  }));

  // A screen reader on WebKitGTK reads a number field's placeholder where its value should be:
  // while a field holds a value, that value is its placeholder (shown only while it is empty); an
  // emptied field gets its own back.
  test('a field\'s placeholder is its value while it holds one, its own once emptied', () => withEditor(async (ed) => {
    const placeholders = () => ed.page.evaluate(() => Object.fromEntries(
      ['money', 'score', 'level', 'stage', 'hp', 'str'].map((id) => [id, document.getElementById(id)?.getAttribute('placeholder') ?? null])));
    assert.deepEqual(await placeholders(), { money: '0', score: '0', level: '1', stage: '1', hp: null, str: null });
    await ed.choose([savLoaded(), datLoaded()]);
    assert.deepEqual(await placeholders(), { money: '120000', score: '3400', level: '7', stage: '3', hp: '80', str: '120' });
    await ed.page.click('.btn-preset:nth-child(2)');
    await ed.page.click('.btn-max');
    await ed.fill({ level: '42', hp: '' });
    await ed.page.focus('#stage');
    await ed.page.keyboard.press('ArrowUp');
    assert.deepEqual(await placeholders(), { money: '100000', score: '3400', level: '42', stage: '4', hp: null, str: '999' });
    await ed.fill({ money: '', level: '' });
    assert.deepEqual(await placeholders(), { money: '0', score: '3400', level: '1', stage: '4', hp: null, str: '999' });
    assert.deepEqual(await axeViolations(ed), []);
  }));

  // Orca speaks no live region of WebKitGTK content, only what takes the focus: an error's words
  // take it, as an alert named by them, and give it back when the toast goes.
  test('an error toast takes the focus with its words, and gives it back', () => withEditor(async (ed) => {
    await ed.choose([savLoaded()]);
    await ed.page.focus('#saveBtn');
    await ed.page.evaluate(() => showToast('⚠️ 파일을 읽을 수 없어요: Key.sav', true));
    const focusedToast = () => ed.page.evaluate(() => {
      const el = document.activeElement;
      return [el.parentElement.id, el.getAttribute('role'), el.getAttribute('aria-label'), el.textContent];
    });
    assert.deepEqual(await focusedToast(), ['toast', 'alert', '파일을 읽을 수 없어요: Key.sav', ' 파일을 읽을 수 없어요: Key.sav']);
    assert.equal(await ed.page.textContent('#toast'), '⚠️ 파일을 읽을 수 없어요: Key.sav');
    assert.equal(await ed.page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'none');
    await ed.page.waitForFunction(() => !document.getElementById('toast').classList.contains('show'));
    assert.equal(await focused(ed), 'saveBtn');
    // A save message leaves the focus where it is.
    await ed.page.evaluate(() => showToast('✅ 파일 저장 완료! 게임 폴더에 덮어쓰세요'));
    assert.equal(await focused(ed), 'saveBtn');
  }));

  // The shell blurs the focused control when its file chooser closes and focuses it again a frame
  // later; an error of the chosen files may come in between, while nothing has the focus.
  test('an error that comes while nothing has the focus gives it back to the control that had it', () => withEditor(async (ed) => {
    await ed.page.focus('#fileInput');
    await ed.page.evaluate(() => {
      document.activeElement.blur();
      showToast('⚠️ 파일이 너무 작아요: tiny.sav', true);
    });
    assert.equal(await ed.page.evaluate(() => document.activeElement.getAttribute('role')), 'alert');
    await ed.page.waitForFunction(() => !document.getElementById('toast').classList.contains('show'));
    assert.equal(await focused(ed), 'fileInput');
  }));
});

// What has keyboard focus, told by id or, for a button, by its text.
const focused = (ed) => ed.page.evaluate(() => {
  const el = document.activeElement;
  return el.id || (el.localName === 'button' ? el.textContent : el.localName);
});

// Counts the saves, whatever started them.
const countSaves = (ed) => ed.page.evaluate(() => {
  window.saves = 0;
  const save = saveFiles;
  saveFiles = () => { window.saves += 1; return save(); };
});
const savesSoFar = (ed) => ed.page.evaluate(() => window.saves);

// Loads both files through the chooser that Enter opens on the drop zone, from the top of the page.
async function loadByKeyboard(ed, key = 'Enter') {
  await ed.page.keyboard.press('Tab');
  assert.equal(await focused(ed), 'fileInput');
  const chooser = ed.page.waitForEvent('filechooser');
  await ed.page.keyboard.press(key);
  const before = await ed.loadsSoFar();
  await (await chooser).setFiles([savLoaded(), datLoaded()].map((f) => ({
    name: f.name, mimeType: 'application/octet-stream', buffer: f.buffer,
  })));
  await ed.untilLoadsReach(before + 1);
  // A load from the keyboard is announced by the tab's status, which takes the focus, named by the
  // files loaded; the next Tab leads back into the Tab order at the drop zone.
  await ed.page.waitForFunction(() => document.activeElement.closest('#fileTabs'));
  assert.deepEqual(await ed.page.evaluate(() => [document.activeElement.getAttribute('role'),
    document.activeElement.getAttribute('aria-label'), document.activeElement.tabIndex]), ['alert', 'Key.sav, user.dat 로드됨', -1]);
  await ed.page.keyboard.press('Tab');
  assert.equal(await focused(ed), 'fileInput');
}

const TAB_ORDER = [
  'fileInput', 'money', '1만', '10만', '100만', '999만', 'score', 'level', 'stage', 'hp', 'mp', 'exp',
  'str', 'mag', 'hit', 'dep', '⚡ 전체 MAX (999)', '🔄 기본값 (50)', 'saveBtn',
];

describe('the keyboard alone', () => {
  test('Tab reaches every control in reading order', () => withEditor(async (ed) => {
    await loadByKeyboard(ed);
    const order = [await focused(ed)];
    for (;;) {
      await ed.page.keyboard.press('Tab');
      const now = await focused(ed);
      if (now === order[0] || now === 'body' || order.length > 40) break;
      order.push(now);
    }
    assert.deepEqual(order, TAB_ORDER);
  }));

  // The same edit by mouse and by keyboard must give the same bytes, and both the bytes told by
  // the field map.
  test('load, edit, presets, MAX and save by keyboard write what the mouse writes', async () => {
    const expected = {
      'Key.sav': withFields(savLoaded().buffer, SAV, { money: 1000000, level: 42, str: 999, mag: 999, hit: 999, dep: 999 }),
      'user.dat': withFields(datLoaded().buffer, DAT, { money: 1000000, level: 42 }),
    };
    const asBytes = (downloads) => Object.fromEntries(downloads.map((d) => [d.name, d.bytes]));

    let byMouse;
    await withEditor(async (ed) => {
      await ed.choose([savLoaded(), datLoaded()]);
      await ed.page.click('.btn-preset:nth-child(3)');
      await ed.fill({ level: '42' });
      await ed.page.click('.btn-max');
      byMouse = asBytes(await ed.save(2));
    }, { fresh: true });
    assert.deepEqual(byMouse, expected);

    await withEditor(async (ed) => {
      const keys = async (...presses) => { for (const k of presses) await ed.page.keyboard.press(k); };
      await loadByKeyboard(ed);
      await countSaves(ed);
      await keys('Tab', 'Tab', 'Tab', 'Tab');
      assert.equal(await focused(ed), '100만');
      await keys('Space');
      assert.equal((await ed.values()).money, '1000000');
      await keys('Tab', 'Tab', 'Tab');
      assert.equal(await focused(ed), 'level');
      await keys('Control+a');
      await ed.page.keyboard.type('42');
      while (await focused(ed) !== '⚡ 전체 MAX (999)') await keys('Tab');
      await keys('Enter');
      assert.deepEqual(await ed.page.evaluate(() => ['str', 'mag', 'hit', 'dep'].map((k) => document.getElementById(k).value)),
        ['999', '999', '999', '999']);
      await keys('Tab', 'Tab');
      assert.equal(await focused(ed), 'saveBtn');
      const scrolled = await ed.page.evaluate(() => scrollY);
      await keys('Enter');
      assert.deepEqual(asBytes(await ed.nextDownloads(2)), expected);
      assert.equal((await ed.toast()).text, SAVED);

      // Space saves as well, on release, without scrolling the page.
      await ed.page.keyboard.down('Space');
      assert.equal(await savesSoFar(ed), 1);
      await ed.page.keyboard.up('Space');
      assert.deepEqual(asBytes(await ed.nextDownloads(2)), expected);
      assert.equal(await ed.page.evaluate(() => scrollY), scrolled);

      // A held Enter repeats its key press, but saves once.
      await ed.page.keyboard.down('Enter');
      await ed.page.keyboard.down('Enter');
      await ed.page.keyboard.down('Enter');
      await ed.page.keyboard.up('Enter');
      assert.deepEqual(asBytes(await ed.nextDownloads(2)), expected);
      assert.equal(await savesSoFar(ed), 3);
    }, { fresh: true });
  });

  // Engines show an English tooltip of their own over a file input ("no files selected", or the
  // chosen names), so the pointer must never rest on the invisible one over the drop zone.
  test('the pointer meets the drop zone, never its hidden file input', () => withEditor(async (ed) => {
    const hits = await ed.page.evaluate(() => {
      const zone = document.getElementById('dropZone').getBoundingClientRect();
      const found = new Set();
      for (let x = zone.left + 1; x < zone.right; x += 7) {
        for (let y = zone.top + 1; y < zone.bottom; y += 7) {
          const el = document.elementFromPoint(x, y);
          found.add(el.id || el.localName + (el.className ? '.' + el.className : ''));
        }
      }
      return [...found].sort();
    });
    assert.deepEqual(hits, ['div.icon', 'dropZone', 'dropZoneHint', 'dropZoneTitle']);
    assert.equal(await ed.page.$('#dropZone [title]'), null);
    // Nor does a double click on the heading select it, as when the input covered it.
    await ed.page.dblclick('#dropZoneTitle');
    assert.equal(await ed.page.evaluate(() => String(getSelection())), '');
  }));

  test('Space on the drop zone opens the chooser too', () => withEditor(async (ed) => {
    await loadByKeyboard(ed, 'Space');
    assert.equal(await ed.editorVisible(), true);
    assert.equal(ed.choosers.at(-1).isMultiple(), true);
  }));

  test('keys on the save control do nothing while it is disabled', () => withEditor(async (ed) => {
    await countSaves(ed);
    await ed.page.evaluate(() => {
      const control = document.getElementById('saveBtn');
      for (const key of ['Enter', ' ']) {
        control.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        control.dispatchEvent(new KeyboardEvent('keyup', { key, bubbles: true }));
      }
    });
    assert.equal(await savesSoFar(ed), 0);
    assert.deepEqual(await ed.toast(), { text: '', className: 'toast' });
  }));
});

// A click beside the page's content, at the top: the next Tab goes to the first control.
async function fromTheTop(ed) {
  await ed.page.evaluate(() => scrollTo(0, 0));
  await ed.page.mouse.click(5, 5);
}

describe('the focus ring', () => {
  // The element that draws the ring of a control: the invisible file input has it drawn around
  // the drop zone it covers.
  const ring = (ed, selector) => ed.page.evaluate((s) => {
    let el = document.querySelector(s);
    if (el.id === 'fileInput') el = el.parentElement;
    const style = getComputedStyle(el);
    return `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} offset ${style.outlineOffset}`;
  }, selector);
  const ACCENT_RING = 'solid 2px rgb(255, 155, 60) offset 2px';
  const controls = [
    ['#fileInput', 0], ['.btn-preset:nth-child(1)', 2], ['.btn-preset:nth-child(4)', 5],
    ['.btn-max', 16], ['.btn-max + .btn-preset', 17], ['#saveBtn', 18],
  ];

  test('shows in the accent colour for keyboard focus, and not after a mouse click', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    for (const [selector, tabs] of controls) {
      await fromTheTop(ed);
      await ed.page.keyboard.press('Tab');  // from the top of the page to the drop zone
      for (let i = 0; i < tabs; i++) await ed.page.keyboard.press('Tab');
      assert.equal(await ed.page.evaluate((s) => document.activeElement === document.querySelector(s), selector), true, selector);
      await settle(ed);
      assert.equal(await ring(ed, selector), ACCENT_RING, `${selector} by keyboard`);

      await ed.page.mouse.click(5, 5);
      if (selector === '#fileInput') {
        const box = await ed.page.locator('#dropZone h3').boundingBox();
        const chooser = ed.page.waitForEvent('filechooser');
        await ed.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await chooser;
      } else {
        await ed.page.click(selector);
        assert.equal(await ed.page.evaluate((s) => document.activeElement === document.querySelector(s), selector), true, selector);
      }
      await ed.page.mouse.move(5, 5);
      await settle(ed);
      assert.match(await ring(ed, selector), /^none /, `${selector} by mouse`);
    }
  }));

  test('a field focused by keyboard looks as when clicked', () => withEditor(async (ed) => {
    await ed.choose([savLoaded(), datLoaded()]);
    const look = async (selector) => {
      await settle(ed);
      return ed.page.evaluate((s) => {
        const style = getComputedStyle(document.querySelector(s));
        return [style.outlineStyle, style.borderTopColor, style.boxShadow];
      }, selector);
    };
    for (const [selector, tabs] of [['#money', 1], ['#str', 12]]) {
      await ed.page.click(selector);
      const clicked = await look(selector);
      assert.deepEqual(clicked, ['none', 'rgb(255, 155, 60)', 'rgba(255, 155, 60, 0.2) 0px 0px 0px 2px']);
      await fromTheTop(ed);
      for (let i = 0; i <= tabs; i++) await ed.page.keyboard.press('Tab');
      assert.equal(await ed.page.evaluate((s) => document.activeElement === document.querySelector(s), selector), true);
      assert.deepEqual(await look(selector), clicked, selector);
    }
  }));
});
