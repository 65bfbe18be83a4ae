// A failure that ends the app, shown to the player in a message box: a graphical program's
// standard error is invisible to someone who double-clicked it.
#include <string>

#include "backend.hpp"
#include "win32.hpp"

namespace brambleton {

void show_fatal_failure(std::string_view caption, const FailureNotice& notice) {
    const std::wstring text = win32::widen(notice.headline) + L"\n\n" + win32::widen(notice.detail);
    MessageBoxW(nullptr, text.c_str(), win32::widen(caption).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace brambleton
