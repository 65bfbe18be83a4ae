// Reaching the event loop from other threads: the mailbox's message-only window is woken with a
// posted message, and runs on the loop's thread every job posted since.
#include <utility>

#include "windows_host.hpp"

namespace brambleton::win32 {
namespace {

constexpr wchar_t kMailboxClass[] = L"brambleton event loop mailbox";
constexpr UINT kJobsPostedMessage = WM_APP + 1;

}  // namespace

EventLoopMailbox::EventLoopMailbox() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kMailboxClass;
    RegisterClassExW(&window_class);  // a second mailbox finds the class registered already
    window_ = CreateWindowExW(0, kMailboxClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
    if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

EventLoopMailbox::~EventLoopMailbox() {
    if (window_ != nullptr) DestroyWindow(window_);
}

void EventLoopMailbox::post(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // One wake-up for a batch: the window runs every job queued by then.
    if (jobs_.size() == 1 && window_ != nullptr) PostMessageW(window_, kJobsPostedMessage, 0, 0);
}

void EventLoopMailbox::run_posted() {
    std::deque<std::function<void()>> jobs;
    {
        const std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (const auto& job : jobs) job();
}

LRESULT CALLBACK EventLoopMailbox::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kJobsPostedMessage) return DefWindowProcW(window, message, wparam, lparam);
    auto* const mailbox = reinterpret_cast<EventLoopMailbox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A job that fails is held for the event loop, as in every other callback.
    try {
        if (mailbox != nullptr)
            if (auto ran = catching_failure([mailbox] { mailbox->run_posted(); }); !ran.ok())
                com::hold_callback_failure(ran.error());
    } catch (...) {
        end_without_report("a failure of a job on the event loop could not be recorded");
    }
    return 0;
}

}  // namespace brambleton::win32
