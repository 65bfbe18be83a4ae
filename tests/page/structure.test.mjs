// The document as the user first meets it: every element, attribute, handler
// and text, the stat rows the first load generates, and the drop zone's
// chooser.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { datFile, savFile, startSuite } from './harness.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

// One line per element: tag, #id, .classes, [attributes] sorted, then its
// text nodes as JSON strings (whitespace-only ones skipped) and its children,
// indented. The content of style and script is left out.
function outlineInPage(rootSelector) {
  const lines = [];
  const walk = (el, depth) => {
    const pad = '  '.repeat(depth);
    const attrs = [...el.attributes]
      .filter((a) => a.name !== 'id' && a.name !== 'class')
      .map((a) => {
        // Bar widths are checked as numbers elsewhere.
        if (a.name === 'style' && el.classList.contains('stat-fill')) return '[style=…]';
        return a.value === '' ? `[${a.name}]` : `[${a.name}=${JSON.stringify(a.value)}]`;
      })
      .sort()
      .join('');
    lines.push(pad + el.localName + (el.id ? '#' + el.id : '')
      + [...el.classList].map((c) => '.' + c).join('') + attrs);
    if (el.localName === 'style' || el.localName === 'script') return;
    for (const node of el.childNodes) {
      if (node.nodeType === Node.ELEMENT_NODE) walk(node, depth + 1);
      else if (node.nodeType === Node.TEXT_NODE && node.data.trim() !== '') {
        lines.push(pad + '  ' + JSON.stringify(node.data));
      }
    }
  };
  walk(document.querySelector(rootSelector), 0);
  return lines.join('\n');
}

const outline = (ed, selector) => ed.page.evaluate(outlineInPage, selector);
const block = (text) => text.replace(/^\n/, '').replace(/\n\s*$/, '');

const EXPECTED_DOCUMENT = block(`
html[lang="ko"]
  head
    meta[charset="UTF-8"]
    meta[content="width=device-width, initial-scale=1.0"][name="viewport"]
    title
      "🍪 도란솔1 세이브 에디터"
    style
  body
    header
      h1
        "🍪 도란솔1 치트 에디터"
      p
        "세이브 파일을 불러와 돈, 스탯을 마음대로 수정하세요"
      div.badge
        ".sav + .dat 지원"
    main
      div#fileTabs.file-tabs
        div#tabSav.file-tab[aria-atomic="true"][role="status"]
          span.fname
            ".sav 파일"
          span#savStatus
            span[aria-hidden="true"]
              "\u2B06"
            " 미로드"
        div#tabDat.file-tab[aria-atomic="true"][role="status"]
          span.fname
            ".dat 파일"
          span#datStatus
            span[aria-hidden="true"]
              "\u2B06"
            " 미로드"
      div#dropZone.upload-zone
        input#fileInput[accept=".sav,.dat"][aria-describedby="dropZoneHint"][aria-labelledby="dropZoneTitle"][multiple][type="file"]
        div.icon[aria-hidden="true"]
          "📂"
        h3#dropZoneTitle[aria-level="2"]
          ".sav / .dat 파일 선택"
        p#dropZoneHint
          "클릭하거나 파일을 여기로 드래그하세요"
          br
          "두 파일 동시에 선택 가능"
      div#editorSection.editor-section
        div.warning-box
          span[aria-hidden="true"]
            "\u26A0\uFE0F"
          " 수정 전 원본 파일을 백업해두세요! 잘못 수정하면 세이브가 손상될 수 있어요."
        div.card
          div.card-title[aria-level="2"][role="heading"]
            span
              span[aria-hidden="true"]
                "💰"
              " 돈 & 기본 정보"
          div.field-row
            div.field-label
              span[aria-hidden="true"]
                "💵"
              " 소지금"
            input#money.field-input[aria-describedby="moneyHint"][aria-label="소지금"][max="9999999"][min="0"][placeholder="0"][type="number"]
            div#moneyHint.field-hint
              "최대 999만"
          div.btn-row[aria-label="소지금"][role="group"][style="margin-bottom:14px; margin-left:122px"]
            button.btn-preset[onclick="setMoney(10000)"]
              "1만"
            button.btn-preset[onclick="setMoney(100000)"]
              "10만"
            button.btn-preset[onclick="setMoney(1000000)"]
              "100만"
            button.btn-preset[onclick="setMoney(9999999)"]
              "999만"
          div.field-row
            div.field-label
              span[aria-hidden="true"]
                "⭐"
              " 점수"
            input#score.field-input[aria-label="점수"][min="0"][placeholder="0"][type="number"]
            div.field-hint
          div.field-row
            div.field-label
              span[aria-hidden="true"]
                "📊"
              " 레벨"
            input#level.field-input[aria-describedby="levelHint"][aria-label="레벨"][max="99"][min="1"][placeholder="1"][type="number"]
            div#levelHint.field-hint
              "1~99"
          div.field-row
            div.field-label
              span[aria-hidden="true"]
                "\u{1F5D3}"
              " 스테이지"
            input#stage.field-input[aria-label="스테이지"][min="1"][placeholder="1"][type="number"]
            div.field-hint
        div.card
          div.card-title[aria-level="2"][role="heading"]
            span
              span[aria-hidden="true"]
                "\u{1F469}\u200D\u{1F373}"
              " 캐릭터 능력치"
          div.field-row
            div.field-label
              span[aria-hidden="true"]
                "\u2764\uFE0F"
              " HP"
            input#hp.field-input[aria-label="HP"][type="number"]
          div.field-row
            div.field-label
              span[aria-hidden="true"]
                "💙"
              " MP"
            input#mp.field-input[aria-label="MP"][type="number"]
          div.field-row
            div.field-label
              span[aria-hidden="true"]
                "✨"
              " Exp"
            input#exp.field-input[aria-label="Exp"][type="number"]
          div.info-box
            span[aria-hidden="true"]
              "\u2139\uFE0F"
            " 각 능력치의 현재 추정값입니다. 정확한 항목명은 게임 내에서 확인해주세요."
            br
            "값 범위: 0 ~ 999 (너무 높은 값은 오류 유발 가능)"
          div#statsContainer
          div.btn-row[style="margin-top:8px"]
            button.btn-max[aria-label="전체 MAX (999)"][onclick="maxAllStats()"]
              "⚡ 전체 MAX (999)"
            button.btn-preset[aria-label="기본값 (50)"][onclick="resetAllStats(50)"]
              "🔄 기본값 (50)"
        div#saveBtn.save-btn[aria-disabled="true"][aria-label="수정된 파일 저장하기"][onclick="saveFiles()"][role="button"][style="pointer-events:none;opacity:0.4"][tabindex="0"]
          "💾 수정된 파일 저장하기"
        div.note
          "저장 후 .sav / .dat 파일이 각각 다운로드됩니다"
          br
          "게임 폴더의 원본 파일을 덮어씌우세요"
    div#toast.toast[aria-atomic="true"][aria-live="polite"]
    script
`);

function expectedStatRows(values) {
  const stats = [
    ['str', '💪 Str (힘)'],
    ['mag', '🔮 Mag (마법)'],
    ['hit', '🎯 Hit (명중)'],
    ['dep', '\u{1F6E1} Dep (방어)'],
  ];
  return ['div#statsContainer', ...stats.flatMap(([key, label], i) => {
    const icon = label.slice(0, label.indexOf(' '));
    const name = label.slice(icon.length);
    return [
      '  div.stat-row',
      '    div.stat-label',
      `      span[role="paragraph"]`,
      '        span[aria-hidden="true"]',
      `          ${JSON.stringify(icon)}`,
      `        ${JSON.stringify(name)}`,
      `      span#${key}_val[aria-hidden="true"]`,
      `        "${values[i]}"`,
      '    div.stat-track[aria-hidden="true"]',
      `      div#${key}_bar.stat-fill[style=…]`,
      '    div.stat-input-row',
      `      input#${key}.stat-input[aria-label=${JSON.stringify(name.trim())}][max="999"][min="0"][oninput="updateStatBar('${key}')"][placeholder="${values[i]}"][type="number"][value="${values[i]}"]`,
    ];
  })].join('\n');
}

describe('document before any load', () => {
  test('every element, attribute, handler and text is in place, in order', async () => {
    const ed = await suite.open();
    try {
      assert.equal(await outline(ed, 'html'), EXPECTED_DOCUMENT);
      const doc = await ed.page.evaluate(() => ({
        doctype: document.doctype?.name,
        mode: document.compatMode,
        charset: document.characterSet,
      }));
      assert.deepEqual(doc, { doctype: 'html', mode: 'CSS1Compat', charset: 'UTF-8' });
      assert.deepEqual(ed.pageErrors, []);
    } finally {
      await ed.close();
    }
  });

  test('only the header, the tabs and the drop zone show; every field is empty', async () => {
    const ed = await suite.open();
    try {
      const shown = await ed.page.evaluate(() => ['header', '#fileTabs', '#dropZone', '#editorSection', '#toast']
        .map((selector) => document.querySelector(selector))
        .map((el) => {
          const r = el.getBoundingClientRect();
          const onScreen = r.width > 0 && r.height > 0 && r.top < innerHeight && r.bottom > 0;
          return [el.id || el.localName, onScreen];
        }));
      assert.deepEqual(shown, [
        ['header', true], ['fileTabs', true], ['dropZone', true], ['editorSection', false], ['toast', false],
      ]);
      assert.deepEqual(await ed.values(), {
        money: '', score: '', level: '', stage: '', hp: '', mp: '', exp: '',
        str: null, mag: null, hit: null, dep: null,
      });
    } finally {
      await ed.close();
    }
  });

  test('a click anywhere in the drop zone opens a chooser for several files', async () => {
    const ed = await suite.open();
    try {
      for (const selector of ['#dropZone .icon', '#dropZone h3', '#dropZone p', '#dropZone']) {
        const box = await ed.page.locator(selector).boundingBox();
        const before = ed.choosers.length;
        const opened = ed.page.waitForEvent('filechooser');
        // Off-centre on purpose: the whole zone must answer, not just the
        // middle of the input.
        await ed.page.mouse.click(box.x + box.width * 0.2, box.y + box.height * 0.8);
        await opened;
        assert.equal(ed.choosers.length, before + 1, selector);
        assert.equal(ed.choosers.at(-1).isMultiple(), true, selector);
      }
    } finally {
      await ed.close();
    }
  });
});

describe('document after a load', () => {
  test('a first load with only a .dat file builds four rows at 50', async () => {
    const ed = await suite.open();
    try {
      await ed.choose([datFile('user.dat')]);
      assert.equal(await outline(ed, '#statsContainer'), expectedStatRows([50, 50, 50, 50]));
    } finally {
      await ed.close();
    }
  });

  test('a first load with a .sav file builds the rows from its stats', async () => {
    const ed = await suite.open();
    try {
      await ed.choose([savFile('Key.sav', { str: 120, mag: -4, hit: 999, dep: 0 })]);
      assert.equal(await outline(ed, '#statsContainer'), expectedStatRows([120, -4, 999, 0]));
    } finally {
      await ed.close();
    }
  });

  test('the editor shows and the save control comes alive', async () => {
    const ed = await suite.open();
    try {
      await ed.choose([savFile('Key.sav')]);
      const state = await ed.page.evaluate(() => {
        const btn = document.getElementById('saveBtn');
        return {
          editor: document.getElementById('editorSection').className,
          pointerEvents: btn.style.pointerEvents,
          opacity: btn.style.opacity,
          computed: [getComputedStyle(btn).pointerEvents, getComputedStyle(btn).opacity],
          disabled: btn.getAttribute('aria-disabled'),
        };
      });
      assert.deepEqual(state, {
        editor: 'editor-section visible', pointerEvents: '', opacity: '', computed: ['auto', '1'], disabled: null,
      });
      // The loaded tab's status keeps its text; only its mark is hidden from screen readers, and
      // its words stand in an element of their own (what takes the focus after a keyboard load).
      assert.equal(await outline(ed, '#savStatus'), block(`
span#savStatus
  span[aria-hidden="true"]
    "✅"
  span
    " 로드됨"
`));
      assert.equal(await outline(ed, '#datStatus'), block(`
span#datStatus
  span[aria-hidden="true"]
    "\u2B06"
  " 미로드"
`));
    } finally {
      await ed.close();
    }
  });

  test('Enter in a field submits nothing and the page keeps its state', async () => {
    const ed = await suite.open();
    try {
      await ed.choose([savFile('Key.sav', { money: 77 })]);
      await ed.page.evaluate(() => { window.stillHere = true; });
      await ed.fill({ money: '1234' });
      await ed.page.press('#money', 'Enter');
      await ed.page.press('#str', 'Enter');
      assert.equal(await ed.page.evaluate(() => window.stillHere), true);
      assert.equal((await ed.values()).money, '1234');
      assert.equal(await ed.editorVisible(), true);
    } finally {
      await ed.close();
    }
  });
});
