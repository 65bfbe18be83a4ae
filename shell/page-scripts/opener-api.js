// The opener's script interface: __SHELL__.opener.
(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  shell.opener = Object.freeze({
    openPath: (path, program) => invoke('plugin:opener|open_path', { path, with: program }),
    openUrl: (url, program) => invoke('plugin:opener|open_url', { url, with: program }),
    revealItemInDir: (paths) =>
      invoke('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(paths) ? paths : [paths] }),
  });
})();
