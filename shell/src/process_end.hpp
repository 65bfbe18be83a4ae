#pragma once
// The end of the process, which each platform backend supplies (part of the backend contract,
// backend.hpp); on its own here because the failure reports end the process too.

namespace brambleton {

// Ends the process with `code` at once, after writing the log's last lines and flushing the
// standard streams.
[[noreturn]] void end_process(int code);

}  // namespace brambleton
