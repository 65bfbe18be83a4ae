// The end of the process on Linux.
#include <cstdio>
#include <cstdlib>

#include "app_log.hpp"
#include "backend.hpp"

namespace brambleton {

void end_process(int code) {
    flush_log();
    std::fflush(nullptr);
    // Skips static destructors on purpose: the web engine's own threads may still be running.
    std::_Exit(code);
}

}  // namespace brambleton
