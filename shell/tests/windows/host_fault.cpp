// How the fault build makes the host fail on Windows: the main thread is already in the
// multi-threaded COM apartment, where the web view cannot live; a timer of the message loop that
// fails, held for the loop as every callback of the backend holds its failure.
#include <objbase.h>

#include <stdexcept>

#include "../support/host_fault.hpp"
#include "com.hpp"

namespace brambleton {
namespace {

void CALLBACK fail_now(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (auto ran = catching_failure([] { throw std::runtime_error("a callback of the event loop failed on purpose"); });
        !ran.ok())
        com::hold_callback_failure(ran.error());
}

}  // namespace

void break_host_run() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

void fail_inside_event_loop() { SetTimer(nullptr, 0, 500, fail_now); }

}  // namespace brambleton
