#include "com.hpp"

#include <cstring>

namespace brambleton::com {
namespace {
HeldFailure* held_failure_home = nullptr;  // set, read and held into on the main thread only
}

void set_held_failure_home(HeldFailure* home) { held_failure_home = home; }

void hold_callback_failure(Error failure) {
    // Wakes the event loop even when the callback ran outside a dispatched message.
    if (held_failure_home && held_failure_home->hold(std::move(failure)))
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

LPWSTR co_task_copy(std::wstring_view text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    return copy;
}

}  // namespace brambleton::com
