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
(function () {
  'use strict';
  const ENDPOINT = location.protocol + '//ipc.' + location.host + '/__download';
  const NOT_SAVED = '⚠️ 파일을 저장하지 못했어요';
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

  function handOver(link) {
    const name = link.getAttribute('download') || '';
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
        if (response.ok) return;
        if (response.status === REPORTED_BY_SHELL) sayNotSaved();
        else saveFailed(name, bytes);
      })
      .catch(() => saveFailed(name, bytes));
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
