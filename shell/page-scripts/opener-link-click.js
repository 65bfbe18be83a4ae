// Hands web links that would open a new window (target "_blank", or Ctrl/Shift held) to the
// system's default handler instead of the web view. Every other click is left alone.
(function () {
  'use strict';
  const OPENED_PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    const link = path.find((node) => node instanceof HTMLAnchorElement) ||
      (event.target instanceof Element ? event.target.closest('a') : null);
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href);
    } catch (_) {
      return;
    }
    if (!OPENED_PROTOCOLS.includes(url.protocol)) return;
    event.preventDefault();
    const shell = window.__SHELL__;
    if (shell && shell.opener) shell.opener.openUrl(url.href).catch(() => {});
  });
})();
