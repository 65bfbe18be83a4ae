#pragma once
// The content of a response the program hands the runtime. The runtime reads it later, on a thread
// of its own, and asks for an agile stream: one any thread may call without marshalling. This one
// says so (IAgileObject) and keeps its read position under a lock.

#include <string>

#include "com.hpp"

namespace brambleton::win32 {

// A read-only stream over `bytes`, starting at their beginning.
com::ComPtr<IStream> make_memory_stream(std::string bytes);

}  // namespace brambleton::win32
