// The body of an async function that the shell calls in the page's own world for each moment of a
// file drag over the window, with `step`, a JSON text:
//   {"kind": "over" | "leave" | "drop", "x": .., "y": .., "files": [{"name", "size", "lastModified", "type", "content"?}]}
// WebKitGTK never puts files dragged in from other programs into a drop event's DataTransfer, so
// the shell receives such drags itself and plays them to the page as a browser would: dragenter
// and dragleave as the element under the pointer changes, dragover while it moves (a page that
// cancels it accepts the drop), and at the end a drop whose DataTransfer holds the files as File
// objects. Returns whether the page accepts the drop.
const { kind, x, y, files = [] } = JSON.parse(step);
const stateKey = Symbol.for('brambleton.fileDrag');
if (!window[stateKey]) Object.defineProperty(window, stateKey, { value: { target: null } });
const state = window[stateKey];

// True when a handler cancelled the event.
function fire(type, target, dataTransfer = new DataTransfer()) {
  return !target.dispatchEvent(new DragEvent(type, {
    bubbles: true,
    cancelable: type !== 'dragleave',
    composed: true,
    view: window,
    clientX: x,
    clientY: y,
    screenX: window.screenX + x,
    screenY: window.screenY + y,
    dataTransfer,
  }));
}

function elementUnderPointer() {
  return document.elementFromPoint(x, y) || document.documentElement;
}

function decode(base64) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function notReadable() {
  return new DOMException('The file could not be read.', 'NotReadableError');
}

// A file the shell did not read (too large to be a save, or not readable) keeps the size it has on
// disk, so that the page judges it as it would a chosen one, and every read of it fails.
function unreadFile(name, size, options) {
  const file = new File([], name, options);
  const refuse = () => Promise.reject(notReadable());
  Object.defineProperty(file, 'size', { value: size });
  for (const method of ['arrayBuffer', 'bytes', 'text']) Object.defineProperty(file, method, { value: refuse });
  Object.defineProperty(file, 'stream', {
    value: () => new ReadableStream({ start(controller) { controller.error(notReadable()); } }),
  });
  return file;
}

function toFile({ name, size, lastModified, type, content }) {
  const options = { lastModified, type };
  return content === undefined ? unreadFile(name, size, options) : new File([decode(content)], name, options);
}

if (kind === 'over') {
  const target = elementUnderPointer();
  if (target !== state.target) {
    const previous = state.target;
    state.target = target;
    fire('dragenter', target);
    if (previous && previous.isConnected) fire('dragleave', previous);
  }
  return fire('dragover', target);
}

const target = state.target;
state.target = null;
if (kind === 'leave') {
  if (target && target.isConnected) fire('dragleave', target);
  return false;
}

const dataTransfer = new DataTransfer();
for (const file of files) dataTransfer.items.add(toFile(file));
return fire('drop', target && target.isConnected ? target : elementUnderPointer(), dataTransfer);
