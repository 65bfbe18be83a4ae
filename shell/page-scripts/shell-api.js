// The shell's script interface: window.__SHELL__.
// `core.invoke` carries a bridge call to the native side; the other members group the commands of
// the built-in command groups, so `__SHELL__.window.innerSize({ label: 'main' })` calls
// "plugin:window|inner_size". `core.group(name)` is the same for any group: the scripts of other
// groups (opener-api.js) build their interface on it.
(function () {
  'use strict';
  if (window.__SHELL__) return;

  // The bridge answers on a host of its own, so that every call is a cross-origin request and
  // carries the Origin the engine sets: the native side tells callers apart by that alone.
  const BRIDGE_URL = location.protocol + '//ipc.' + location.host + '/__bridge/';
  // A group's command is named "plugin:<group>|<command>"; pages spell it here and nowhere else.
  const GROUP_PREFIX = 'plugin:';
  // The host's built-in groups; a registered group adds its own member in a script of its own.
  const BUILT_IN_GROUPS = ['window', 'webview', 'event', 'app', 'path', 'image', 'menu', 'tray', 'resources'];

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  async function invoke(cmd, args = {}, options = {}) {
    const bytes = isBytes(args);
    const headers = Object.assign({}, options && options.headers, {
      'Content-Type': bytes ? 'application/octet-stream' : 'application/json',
    });
    const response = await fetch(BRIDGE_URL + encodeURIComponent(String(cmd)), {
      method: 'POST',
      headers,
      body: bytes ? args : JSON.stringify(args === undefined ? {} : args),
      cache: 'no-store',
      mode: 'cors',
    });
    const text = await response.text();
    let value;
    try {
      value = text === '' ? null : JSON.parse(text);
    } catch (_) {
      value = text;
    }
    if (response.ok) return value;
    throw value;
  }

  const snakeCase = (name) => name.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());

  function commandGroup(group) {
    return new Proxy(Object.create(null), {
      get(_, member) {
        if (typeof member !== 'string') return undefined;
        return (args = {}, options) => invoke(GROUP_PREFIX + group + '|' + snakeCase(member), args, options);
      },
    });
  }

  const shell = { core: Object.freeze({ invoke, group: commandGroup }) };
  for (const group of BUILT_IN_GROUPS) shell[group] = commandGroup(group);
  Object.defineProperty(window, '__SHELL__', { value: shell, enumerable: false, configurable: false, writable: false });
})();
