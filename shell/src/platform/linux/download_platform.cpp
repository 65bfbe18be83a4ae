// The Downloads folder on Linux: GLib's user folder, files created exclusively with GIO, failures
// in a GTK dialog; the engine's own downloads take their names the same way.
#include <glib/gstdio.h>

#include <span>
#include <string>

#include "download_store.hpp"
#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

// Supplies the folder lookup, the exclusive file creation and the error dialog that a
// DownloadPlatform carries, and steers the engine's downloads through the same store. Each started
// download gets two handlers. The first stores an empty file to claim a name, attaches its path to
// the download and points the engine there; the second reads that path back when the download
// fails, deletes the file and reports the error. The attached path is what links the two.
constexpr const char* kReservedPathKey = "brambleton-reserved-path";

// GLib owns the configured folder's string, so it is copied and not freed. It is null when the
// user has no such folder set, and then Downloads under the home folder is used.
std::string downloads_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder) return folder;
    const CharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
    return fallback.get();
}

// A name already in use gives NameTaken, which the caller can tell from a real failure; any other
// cause gives an error that names the folder. Empty contents are valid and leave an empty file.
FileCreation create_file_exclusively(const std::string& folder, const std::string& name,
                                     std::span<const std::uint8_t> contents) {
    // If the folder cannot be made, the creation below fails and its error is the one reported.
    g_mkdir_with_parents(folder.c_str(), 0755);
    const CharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
    const auto file = ObjectRef<GFile>::adopt(g_file_new_for_path(path.get()));
    ErrorSlot failure;
    const auto stream = ObjectRef<GFileOutputStream>::adopt(g_file_create(file.get(), G_FILE_CREATE_NONE, nullptr, failure.out()));
    if (!stream) {
        const ErrorPtr cause = failure.take();
        if (g_error_matches(cause.get(), G_IO_ERROR, G_IO_ERROR_EXISTS)) return NameTaken{};
        return fail(file_not_created(folder, describe(cause.get())));
    }
    auto* output = G_OUTPUT_STREAM(stream.get());
    // The close counts as part of the write, since an error can surface only then. It runs only
    // after a full write, so the slot receives at most one error.
    const bool written = g_output_stream_write_all(output, contents.data(), contents.size(), nullptr, nullptr, failure.out()) &&
                         g_output_stream_close(output, nullptr, failure.out());
    if (written) return FileCreated{path.get()};
    const std::string error = failure.described();
    g_unlink(path.get());  // no half-written file under the user's name
    return fail(file_not_written(error));
}

void show_error(const LinuxHost& host, std::string_view window_label, std::string_view title, std::string_view detail) {
    const AppWindow* window = host.window_by_label(window_label);
    const std::string primary(title);
    const std::string secondary(detail);
    // The title goes in through "%s", so a percent sign in it is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(window ? window->window : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                               GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", primary.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary.c_str());
    // The dialog has no loop of its own: showing it returns at once, and whichever response comes
    // later destroys it.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

std::string label_of(const LinuxHost& host, WebKitDownload* download) {
    const AppWindow* window = host.window_of(webkit_download_get_web_view(download));
    return window ? window->label : std::string();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    const auto& host = *static_cast<const LinuxHost*>(data);
    // An empty file reserves the name; the engine then writes over that placeholder only.
    const auto reserved =
        store_download(host.download_platform, host.download_platform.downloads_folder(), suggested ? suggested : "", {});
    if (!reserved.ok()) {
        report_download_failure(host.download_platform, label_of(host, download), reserved.error());
        // Cancelling raises "failed" too, but no path is attached yet, so that handler returns and
        // the user sees one report.
        webkit_download_cancel(download);
        return TRUE;
    }
    const std::string& path = reserved.value().path;
    // The download owns this copy and frees it when it goes, so the failure handler can read the
    // path long after this call.
    g_object_set_data_full(G_OBJECT(download), kReservedPathKey, g_strdup(path.c_str()), g_free);
    webkit_download_set_allow_overwrite(download, TRUE);
    const CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
    const auto& host = *static_cast<const LinuxHost*>(data);
    const auto* reserved = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedPathKey));
    if (!reserved) return;  // refused before a name was reserved, and already reported
    // Leave no empty or partial file behind under the reserved name.
    g_unlink(reserved);
    const CharPtr name(g_path_get_basename(reserved));
    report_download_failure(host.download_platform, label_of(host, download),
                            Error(std::string(name.get()) + ": " + describe(error)));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(guarded<on_decide_destination>), data);
    g_signal_connect(download, "failed", G_CALLBACK(guarded<on_download_failed>), data);
}

}  // namespace

DownloadPlatform download_platform(const LinuxHost& host) {
    // The lambda keeps a reference to the host, so the host must outlive the returned value and
    // stay at its address.
    return DownloadPlatform{
        .downloads_folder = downloads_folder,
        .create_file_exclusively = create_file_exclusively,
        .show_error = [&host](std::string_view window_label, std::string_view title, std::string_view detail) {
            show_error(host, window_label, title, detail);
        },
    };
}

void watch_downloads(LinuxHost& host) {
    g_signal_connect(host.web_context.get(), "download-started", G_CALLBACK(guarded<on_download_started>), &host);
}

}  // namespace brambleton::gtk
