#pragma once
// The start-up sequence behind run_shell: the host builder, the app context built on a thread of
// its own, then the host's run. It calls the platform only through the seams, which the program
// fills with the backend's functions (run_shell.cpp) and a test with its own.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "backend.hpp"
#include "bridge.hpp"
#include "fatal_failure.hpp"
#include "host.hpp"
#include "result.hpp"

namespace brambleton {

inline constexpr std::string_view kContextThreadName = "builds the generated app context";
static_assert(kContextThreadName.size() == 32);
inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;

struct StartupSeams {
    std::size_t context_stack_size = kContextThreadStackSize;
    std::function<Result<AppContext>(std::span<const EmbeddedAsset>)> build_context = build_app_context;
    // The platform's, as backend.hpp declares them.
    std::function<Result<void>(std::string_view, std::size_t, const std::function<void()>&)> run_on_named_thread;
    std::function<Result<void>(HostBuilder, AppContext)> run_host;
    std::function<OpenerLauncher()> opener_launcher;
};

// The command groups the program registers beyond the host's built-in ones: the opener, opening
// through `launcher`.
std::vector<GroupRegistration> program_groups(std::function<OpenerLauncher()> launcher);

// The start-up with the program's command dispatcher, `dispatcher`: the app runs until its last
// window has closed (ok), or the error that ends it.
Result<void> run_shell_with(const StartupSeams& seams, CommandDispatcher dispatcher);

}  // namespace brambleton
