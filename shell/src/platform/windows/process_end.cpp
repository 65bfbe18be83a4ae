// The end of the process on Windows.
#include <cstdio>

#include "app_log.hpp"
#include "backend.hpp"
#include "win32.hpp"

namespace brambleton {

void end_process(int code) {
    flush_log();
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace brambleton
