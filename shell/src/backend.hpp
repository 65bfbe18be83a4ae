#pragma once
// Everything a platform backend supplies, and nothing else: what the program calls to start, run
// and end (below, first), and what a running host hands its core about its windows, its Downloads
// folder and its event loop (the tables after). One source folder under platform/ implements it
// for each platform; the core holds the logic, a backend adapts its toolkit and web engine to it.
// What the program itself supplies to the host (its command groups, its dispatcher) is in host.hpp.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fatal_failure.hpp"
#include "opener_launcher.hpp"
#include "result.hpp"

namespace brambleton {

struct AppContext;
struct HostBuilder;

// --- The process ---------------------------------------------------------------------------------

// Ends the process with `code` at once, after writing the log's last lines and flushing the
// standard streams.
[[noreturn]] void end_process(int code);

// Shows the player a failure that ends the app, in a dialog captioned `caption`, and returns once
// they have closed it; shows nothing where no display can be reached.
void show_fatal_failure(std::string_view caption, const FailureNotice& notice);

// Runs `job` on a new thread with the given name (at most 32 ASCII characters) and stack size,
// and waits for it. Fails with the error the job threw, caught on its thread (a backend runs the
// job through NamedThreadJob), or with the system's reason, on the calling thread, when the
// thread cannot be created.
Result<void> run_on_named_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& job);

// The system's ways of opening URLs and files, for the opener's group.
OpenerLauncher platform_opener_launcher();

// --- The host --------------------------------------------------------------------------------------

// Builds the application and runs its event loop on the calling thread until the last window has
// closed, every request under way answered and everything the host held let go; or until the app
// cannot go on, with why (run_failure when it could not run at all, setup_failure when it could
// not set the app up): a failure inside the loop ends the loop and comes back here, with what the
// host holds left standing while the player reads it. The program ends the process after it.
Result<void> run_host(HostBuilder builder, AppContext context);

// --- What a running host tells its core ---------------------------------------------------------

struct PhysicalSize {
    std::int64_t width = 0, height = 0;
};
struct PhysicalPosition {
    std::int64_t x = 0, y = 0;
};

// A window as its backend sees it at the moment of the call. Sizes and positions are the screen's
// own pixels: a backend that works in logical units has multiplied them by the scale factor.
struct WindowFacts {
    std::string title;
    double scale_factor = 1;
    PhysicalSize inner_size;        // the client area
    PhysicalSize outer_size;        // with the frame
    PhysicalPosition inner_position;
    PhysicalPosition outer_position;
    PhysicalSize webview_size;
    PhysicalPosition webview_position;  // within the window
    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool decorated = false;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool closable = false;
    bool visible = false;
    bool enabled = false;
    bool always_on_top = false;
};

// The host's windows, for the window and web-view groups; called on the event loop's thread.
struct WindowPlatform {
    std::function<std::vector<std::string>()> labels;                           // of the open windows, in order
    std::function<std::optional<WindowFacts>(std::string_view label)> facts;    // nothing when no such window is open
    std::function<void(std::string_view label)> toggle_maximize;                // only asked of a maximizable window
    std::function<void(std::string_view label)> hide;                           // before an error that ends the app is shown
    std::function<bool()> prefers_dark_theme;
};

// What creating a file exclusively came to: the file now there with every byte, closed (its full
// path), or nothing touched because a file of that name exists; or why it could not be stored
// (download_store.hpp words it: file_not_created, file_not_written).
struct FileCreated {
    std::string path;
};
struct NameTaken {};
using FileCreation = Result<std::variant<FileCreated, NameTaken>>;

// The user's Downloads folder, for the page's hand-overs. The folder is asked for on the event
// loop's thread; files are created on any thread; errors are shown on the event loop's thread.
struct DownloadPlatform {
    std::function<std::string()> downloads_folder;
    // Creates `name` in `folder` only if no file of that name exists (one step, so two downloads
    // can never pick the same name), writes `contents` into it and closes it.
    std::function<FileCreation(const std::string& folder, const std::string& name, std::span<const std::uint8_t> contents)>
        create_file_exclusively;
    // Tells the user in the window labelled `window_label` (or on its own when none has it).
    std::function<void(std::string_view window_label, std::string_view title, std::string_view detail)> show_error;
};

// Hands `job` to the event loop's thread, from any thread; the loop runs it on a later turn.
using PostToEventLoop = std::function<void(std::function<void()> job)>;

}  // namespace brambleton
