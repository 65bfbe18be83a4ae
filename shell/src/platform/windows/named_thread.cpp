// Threads with a name and a stack reservation, on Win32 threads.
#include <string>

#include "backend.hpp"
#include "named_thread_job.hpp"
#include "win32.hpp"

namespace brambleton {
namespace {

DWORD WINAPI thread_main(void* argument) {
    static_cast<NamedThreadJob*>(argument)->run();
    return 0;
}

// Windows 10 1607 and later show the description in debuggers and crash reports; older systems
// lack the call, and a thread without a description runs just the same.
void describe_thread(HANDLE thread, std::string_view name) {
    using SetThreadDescriptionFunction = HRESULT WINAPI(HANDLE, PCWSTR);
    auto* describe = win32::find_system_function<SetThreadDescriptionFunction>(L"kernel32.dll", "SetThreadDescription");
    if (describe == nullptr)
        describe = win32::find_system_function<SetThreadDescriptionFunction>(L"kernelbase.dll", "SetThreadDescription");
    if (describe != nullptr) describe(thread, win32::widen(name).c_str());
}

}  // namespace

Result<void> run_on_named_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& job) {
    NamedThreadJob work{std::string(name), &job, {}};
    // Created suspended, so that it carries its description from its first instruction on.
    const win32::UniqueHandle thread(CreateThread(nullptr, stack_size, thread_main, &work,
                                                  CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) return fail(win32::system_message(GetLastError()));
    describe_thread(thread.get(), name);
    ResumeThread(thread.get());
    WaitForSingleObject(thread.get(), INFINITE);
    return work.ran;
}

}  // namespace brambleton
