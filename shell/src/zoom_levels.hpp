#pragma once
// The steps a page is zoomed in with the zoom keys or Ctrl and the mouse wheel, where the
// configuration turns them on: the browser engine's own on Windows, the same list on Linux.

namespace brambleton {

enum class ZoomStep { in, out, reset };

// The zoom factor after one step from `current` (1 is the page's own size); the list's ends hold.
double zoom_level_after(double current, ZoomStep step);

}  // namespace brambleton
