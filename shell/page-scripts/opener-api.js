// The opener's script interface: __SHELL__.opener.
(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const opener = shell.core.group('opener');
  shell.opener = Object.freeze({
    openPath: (path, program) => opener.openPath({ path, with: program }),
    openUrl: (url, program) => opener.openUrl({ url, with: program }),
    revealItemInDir: (paths) => opener.revealItemInDir({ paths: Array.isArray(paths) ? paths : [paths] }),
  });
})();
