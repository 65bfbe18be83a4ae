// The opener on Linux: the desktop's default handler for URLs and files, or a named program
// started with an argument vector, never through a shell. Either gets the environment the user
// started the app with, without the switches the app set for its engine. Files are shown selected
// by the desktop's file manager where one serves org.freedesktop.FileManager1 on the session bus;
// elsewhere their folders are opened with the desktop's handler for folders.
#include <gio/gio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend.hpp"
#include "engine_environment.hpp"
#include "gobject_ref.hpp"
#include "host.hpp"

namespace brambleton {
namespace {

Result<void> spawn_program(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const gtk::StrvPtr environment = gtk::environment_for_started_programs();
    gtk::ErrorSlot error;
    const gboolean started = g_spawn_async(nullptr, const_cast<char**>(argv.data()), environment.get(),
                                           G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, error.out());
    if (!started) return fail("cannot start " + program + ": " + error.described());
    return {};
}

Result<void> open_default(const std::string& uri) {
    const auto context = gtk::ObjectRef<GAppLaunchContext>::adopt(g_app_launch_context_new());
    gtk::leave_engine_switches_out(context.get());
    gtk::ErrorSlot error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), context.get(), error.out()))
        return fail("cannot open " + uri + ": " + error.described());
    return {};
}

Result<std::string> file_uri(const std::string& path) {
    gtk::ErrorSlot error;
    const gtk::CharPtr converted(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!converted) return fail("not an absolute path: " + path);
    return std::string(converted.get());
}

// Asks the desktop's file manager to show `uris` selected; false when no file manager answers
// (no session bus, no such service, or it failed).
bool shown_by_file_manager(const std::vector<std::string>& uris) {
    gtk::ErrorSlot error;
    const auto bus = gtk::ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    std::vector<const char*> items;
    for (const std::string& uri : uris) items.push_back(uri.c_str());
    items.push_back(nullptr);
    constexpr int kAnswerWithinMs = 10000;  // a file manager started for the call takes its time
    const gtk::VariantPtr answer(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", items.data(), ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kAnswerWithinMs, nullptr,
        error.out()));
    return answer != nullptr;
}

}  // namespace

OpenerLauncher platform_opener_launcher() {
    return OpenerLauncher{
        .open_url = [](const std::string& url, const std::optional<std::string>& program) {
            return program ? spawn_program(*program, {url}) : open_default(url);
        },
        .open_path = [](const std::string& path, const std::optional<std::string>& program) -> Result<void> {
            if (program) return spawn_program(*program, {path});
            const Result<std::string> uri = file_uri(path);
            if (!uri.ok()) return fail(uri.error());
            return open_default(uri.value());
        },
        .reveal_items = [](const std::vector<std::string>& paths) -> Result<void> {
            std::vector<std::string> uris;
            std::vector<std::string> folders;  // each once, in the order of the files
            for (const std::string& path : paths) {
                const Result<std::string> uri = file_uri(path);
                if (!uri.ok()) return fail(uri.error());
                uris.push_back(uri.value());
                const gtk::CharPtr folder(g_path_get_dirname(path.c_str()));
                if (std::ranges::find(folders, folder.get()) == folders.end()) folders.emplace_back(folder.get());
            }
            if (uris.empty() || shown_by_file_manager(uris)) return {};
            for (const std::string& folder : folders) {
                const Result<std::string> uri = file_uri(folder);
                if (!uri.ok()) return fail(uri.error());
                if (auto opened = open_default(uri.value()); !opened.ok()) return opened;
            }
            return {};
        },
    };
}

}  // namespace brambleton
