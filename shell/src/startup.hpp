#pragma once
// The start-up sequence behind run_shell, with the few values a test build may replace to
// provoke each fatal path.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "app_context.hpp"
#include "bridge.hpp"

namespace brambleton {

inline constexpr std::string_view kContextThreadName = "builds the generated app context";
static_assert(kContextThreadName.size() == 32);
inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;

struct StartupSeams {
    std::size_t context_stack_size = kContextThreadStackSize;
    std::function<AppContext(std::span<const EmbeddedAsset>)> build_context = build_app_context;
};

// The start-up with the program's command dispatcher, `dispatcher`.
[[noreturn]] void run_shell_with(const StartupSeams& seams, CommandDispatcher dispatcher);

}  // namespace brambleton
