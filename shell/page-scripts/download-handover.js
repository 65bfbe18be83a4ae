// Hands the page's downloads of in-memory data (blob: and data: links with a download name) to
// the shell, one request each. The engine starts such a download as a navigation of the frame,
// and a second link clicked in the same moment cancels the first one's navigation: a page that
// offers two files at once would lose the first.
//
// Each hand-over declares how many bytes it sends, and the shell stores only a body of exactly
// that length: a save cut short on the way is refused, never stored in part.
//
// A save is never lost without a word, and never shown as saved when it was not: the page
// announces success as it offers the files, before the shell has answered, so whenever a file is
// not stored the page's last word is its error toast. The shell answers 500 when it could not
// store a file and has shown the player why itself; the page then says "not saved" too. Any other
// failure (a refusal, no answer, a broken request) nobody has reported: there the engine gets
// the download back where it can take it alone (WebView2 downloads every link itself, side by
// side), and elsewhere the error toast says the file was not saved.
//
// A copy stored under another name than the page gave ("Key (1).sav": the shell never overwrites)
// changes nothing the game reads until the player renames it, so once every hand-over of a save
// has its answer the script shows, at the top of the window, which names the copies got, which
// must be renamed, and a button that shows them in the file manager. It claims only what the
// shell stored: a copy the engine downloaded itself after a refusal is not in it.
(function () {
  'use strict';
  const ENDPOINT = location.protocol + '//ipc.' + location.host + '/__download';
  const REVEAL = location.protocol + '//ipc.' + location.host + '/__reveal';
  const NOT_SAVED = '⚠️ 파일을 저장하지 못했어요';
  const SAVED_IN_DOWNLOADS = '다운로드 폴더에 저장했어요: ';
  const RENAME_BEFORE = ': 게임 폴더에 넣을 때는 이름을 ';
  const RENAME_AFTER = '로 바꿔 주세요';
  const OPEN_FOLDER = '다운로드 폴더 열기';
  const CLOSE = '닫기';
  const REPORTED_BY_SHELL = 500;
  const engineDownloadsAlone = Boolean(window.chrome && window.chrome.webview);
  const leftToEngine = new WeakSet();
  const click = HTMLAnchorElement.prototype.click;

  function isDataDownload(link) {
    return link.hasAttribute('download') && /^(blob|data):/.test(link.href);
  }

  function downloadThroughEngine(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    leftToEngine.add(link);
    click.call(link);
    // The engine has taken the address once the download has started.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function sayNotSaved() {
    if (typeof window.showToast === 'function') window.showToast(NOT_SAVED, true);
  }

  function saveFailed(name, bytes) {
    if (engineDownloadsAlone && bytes) {
      downloadThroughEngine(name, bytes);
    } else {
      sayNotSaved();
    }
  }

  // One save: the hand-overs the page starts in the same turn (one press of its save control),
  // in the order it started them, and what had the focus then.
  let gathering = null;

  function joinSave(asked) {
    if (!gathering) {
      const save = { copies: [], unanswered: 0, open: true, focusBefore: document.activeElement };
      gathering = save;
      setTimeout(() => {
        save.open = false;
        if (gathering === save) gathering = null;
        if (save.unanswered === 0) showNotice(save);
      }, 0);
    }
    const copy = { asked, stored: null, answered: false };
    gathering.copies.push(copy);
    gathering.unanswered += 1;
    return { save: gathering, copy };
  }

  function answered({ save, copy }, stored) {
    if (copy.answered) return;
    copy.answered = true;
    copy.stored = stored;
    save.unanswered -= 1;
    // On a turn of its own: nothing the notice does may count as a failed hand-over.
    if (save.unanswered === 0 && !save.open) setTimeout(() => showNotice(save), 0);
  }

  // What a stored hand-over's answer names: the file's name in the Downloads folder and its id.
  function storedCopy(answer) {
    return answer && typeof answer.name === 'string' && typeof answer.id === 'string' ? answer : null;
  }

  let notice = null;

  function dismissNotice() {
    if (!notice) return;
    const { element, focusBefore } = notice;
    notice = null;
    element.remove();
    undock();
    window.removeEventListener('keydown', onKeyDown, true);
    if (focusBefore && focusBefore.isConnected && focusBefore !== document.body) focusBefore.focus();
  }

  function onKeyDown(event) {
    if (event.key !== 'Escape' || !notice) return;
    event.preventDefault();
    dismissNotice();
  }

  function showCopies(ids) {
    const query = ids.map((id) => 'id=' + encodeURIComponent(id)).join('&');
    fetch(REVEAL + '?' + query, { method: 'POST', mode: 'cors' }).catch(() => {});
  }

  function line(text, className) {
    const paragraph = document.createElement('p');
    paragraph.className = className;
    paragraph.textContent = text;
    return paragraph;
  }

  function button(text, className, onPress) {
    const control = document.createElement('button');
    control.type = 'button';
    control.className = className;
    control.textContent = text;
    control.addEventListener('click', onPress);
    return control;
  }

  function showNotice(save) {
    const stored = save.copies.filter((copy) => copy.stored);
    if (stored.length === 0) return;
    const focusBefore = notice ? notice.focusBefore : save.focusBefore;
    if (notice) {
      notice.element.remove();
      notice = null;
      undock();
    }
    const element = document.createElement('div');
    element.className = 'shell-saved-copies';
    element.setAttribute('role', 'status');
    element.setAttribute('aria-live', 'polite');
    const lines = [line(SAVED_IN_DOWNLOADS + stored.map((copy) => copy.stored.name).join(', '), 'shell-saved-where')];
    for (const copy of stored) {
      if (copy.stored.name !== copy.asked)
        lines.push(line(copy.stored.name + RENAME_BEFORE + copy.asked + RENAME_AFTER, 'shell-saved-rename'));
    }
    lines.forEach((paragraph, index) => { paragraph.id = 'shell-saved-line-' + index; });
    element.append(...lines);
    const ids = stored.map((copy) => copy.stored.id);
    const open = button(OPEN_FOLDER, 'shell-saved-open', () => showCopies(ids));
    // The button takes the focus, and a screen reader speaks what takes the focus (not the status
    // region): described by the notice's lines, it is spoken with where the copies went.
    open.setAttribute('aria-describedby', lines.map((paragraph) => paragraph.id).join(' '));
    const close = button(CLOSE, 'shell-saved-close', dismissNotice);
    const controls = document.createElement('div');
    controls.className = 'shell-saved-controls';
    controls.append(open, close);
    element.append(controls);
    addNoticeStyle();
    // After the page's own elements: their Tab order stays as it is, and Shift+Tab from the
    // notice's button leads back to the save control.
    document.body.append(element);
    notice = { element, focusBefore };
    window.addEventListener('keydown', onKeyDown, true);
    keepUncovered(element, focusBefore);
    open.focus({ preventScroll: true });
  }

  // The notice covers nothing: while it is up, the page scrolls in the part of the window below
  // it (the body becomes the scrolling box), at the place it was, with the control that saved in
  // view. The page's own inline styles are put back as they were when it goes.
  let docked = null;

  function keepUncovered(element, saveControl) {
    const html = document.documentElement;
    const body = document.body;
    const scrolled = window.scrollY;
    docked = { html: html.style.cssText, body: body.style.cssText };
    const height = element.getBoundingClientRect().height;
    html.style.overflow = 'hidden';
    html.style.height = '100%';  // a box of the window's height: what the body scrolls is not clipped away
    Object.assign(body.style, { position: 'fixed', top: height + 'px', left: '0', right: '0', bottom: '0',
      overflowY: 'auto', minHeight: '0' });
    body.scrollTop = scrolled;
    if (saveControl && saveControl !== body && saveControl.isConnected) saveControl.scrollIntoView({ block: 'nearest' });
  }

  function undock() {
    if (!docked) return;
    const scrolled = document.body.scrollTop;
    document.documentElement.style.cssText = docked.html;
    document.body.style.cssText = docked.body;
    docked = null;
    window.scrollTo(0, scrolled);
  }

  // In the page's look: its colours (its custom properties, with their values as fallbacks) and fonts.
  function addNoticeStyle() {
    if (document.getElementById('shell-saved-copies-style')) return;
    const style = document.createElement('style');
    style.id = 'shell-saved-copies-style';
    style.textContent = `
.shell-saved-copies {
  position: fixed; top: 0; left: 0; right: 0; z-index: 1000; box-sizing: border-box;
  margin: 0; padding: 10px 16px; max-height: 40vh; overflow-y: auto;
  background: #1a0800; color: var(--text, #fff8ee); border-bottom: 2px solid var(--accent, #ff9b3c);
  box-shadow: 0 4px 20px rgba(0,0,0,0.4); font-family: 'Nanum Gothic', sans-serif; font-size: 0.9rem;
  text-align: left;
}
.shell-saved-copies p { margin: 0 0 4px; overflow-wrap: anywhere; }
.shell-saved-copies .shell-saved-where { font-family: 'Jua', sans-serif; font-size: 1rem; color: var(--accent2, #ffcc77); }
.shell-saved-copies .shell-saved-rename { color: var(--gold, #ffd700); font-weight: 700; }
.shell-saved-copies .shell-saved-controls { display: flex; gap: 8px; margin-top: 6px; }
.shell-saved-copies button {
  font-family: 'Jua', sans-serif; font-size: 0.95rem; padding: 5px 14px; border-radius: 0; cursor: pointer;
  border: 1px solid var(--accent, #ff9b3c);
}
.shell-saved-copies .shell-saved-open { background: var(--accent, #ff9b3c); color: #1a0800; }
.shell-saved-copies .shell-saved-close { background: transparent; color: var(--text, #fff8ee); }
.shell-saved-copies button:focus-visible { outline: 2px solid var(--accent2, #ffcc77); outline-offset: 2px; }
`;
    document.head.append(style);
  }

  function handOver(link) {
    const name = link.getAttribute('download') || '';
    const member = joinSave(name);
    let bytes = null;
    fetch(link.href)
      .then((response) => response.arrayBuffer())
      .then((content) => {
        bytes = content;
        return fetch(ENDPOINT + '?name=' + encodeURIComponent(name) + '&length=' + content.byteLength, {
          method: 'POST',
          mode: 'cors',
          headers: { 'Content-Type': 'application/octet-stream' },
          body: content,
        });
      })
      .then((response) => {
        if (response.ok) {
          return response.json().catch(() => null).then((answer) => answered(member, storedCopy(answer)));
        }
        answered(member, null);
        if (response.status === REPORTED_BY_SHELL) sayNotSaved();
        else saveFailed(name, bytes);
      })
      .catch(() => {
        answered(member, null);
        saveFailed(name, bytes);
      });
  }

  function takeOver(event) {
    const link = event.currentTarget instanceof HTMLAnchorElement ? event.currentTarget
      : event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || leftToEngine.has(link)) return;
    if (event.defaultPrevented || event.button !== 0 || !isDataDownload(link)) return;
    event.preventDefault();
    handOver(link);
  }

  // Links in the document: after the page's own handlers have had their say.
  window.addEventListener('click', takeOver);

  // Links clicked from script without being in the document reach no window listener.
  HTMLAnchorElement.prototype.click = function () {
    if (!this.isConnected) this.addEventListener('click', takeOver, { once: true });
    return click.call(this);
  };
})();
