// Hands the page's downloads of in-memory data (blob: and data: links with a download name) to
// the shell, one request each. The engine starts such a download as a navigation of the frame,
// and a second link clicked in the same moment cancels the first one's navigation: a page that
// offers two files at once would lose the first.
(function () {
  'use strict';
  const ENDPOINT = location.protocol + '//ipc.' + location.host + '/__download';

  function isDataDownload(link) {
    return link.hasAttribute('download') && /^(blob|data):/.test(link.href);
  }

  function handOver(link) {
    const name = link.getAttribute('download') || '';
    fetch(link.href)
      .then((response) => response.arrayBuffer())
      .then((bytes) => fetch(ENDPOINT + '?name=' + encodeURIComponent(name), {
        method: 'POST',
        mode: 'cors',
        headers: { 'Content-Type': 'application/octet-stream' },
        body: bytes,
      }))
      .catch(() => {});  // the shell reports failures itself
  }

  function takeOver(event) {
    const link = event.currentTarget instanceof HTMLAnchorElement ? event.currentTarget
      : event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || event.defaultPrevented || event.button !== 0 || !isDataDownload(link)) return;
    event.preventDefault();
    handOver(link);
  }

  // Links in the document: after the page's own handlers have had their say.
  window.addEventListener('click', takeOver);

  // Links clicked from script without being in the document reach no window listener.
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!this.isConnected) this.addEventListener('click', takeOver, { once: true });
    return click.call(this);
  };
})();
