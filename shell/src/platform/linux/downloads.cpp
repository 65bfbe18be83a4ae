// Where the page's downloads go: the user's Downloads folder, under the name the page gave, never
// over an existing file ("Key (1).sav" instead), and a failure is shown rather than swallowed.
#include <glib/gstdio.h>

#include <span>
#include <string>

#include "gtk_host.hpp"

namespace brambleton::gtk {
namespace {

// Saves files from two sources, bytes handed to save_download and downloads run by the engine,
// with one way of choosing names. A suggestion is cut down to a bare file name, then numbered
// until a file can be created that was not there before. save_download writes through the stream
// it gets back; for an engine download the stream is closed, the path is attached to the download
// and the engine fills the file. Failures on either route end in a dialog.
constexpr const char* kReservedPathKey = "brambleton-reserved-path";

std::string downloads_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder) return folder;
    const CharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
    return fallback.get();
}

// The page chooses the name; only its last path component is used, so it cannot leave the folder.
std::string safe_file_name(const char* suggested) {
    // A null or empty suggestion becomes "download", and "../saves/Key.sav" becomes "Key.sav".
    const CharPtr base(g_path_get_basename(suggested && *suggested ? suggested : "download"));
    std::string name = base.get();
    // A last component can still be a folder reference: "a/.." gives ".." and "/" gives "/", and
    // neither can name a new file.
    if (name.empty() || name == "." || name == ".." || name == "/") name = "download";
    return name;
}

std::string numbered(const std::string& name, int number) {
    if (number == 0) return name;
    const auto dot = name.rfind('.');
    // Only the last dot counts, and not one at the very start: with number 1, "a.tar.gz" becomes
    // "a.tar (1).gz" and ".profile" becomes ".profile (1)".
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string extension = has_extension ? name.substr(dot) : "";
    return stem + " (" + std::to_string(number) + ")" + extension;
}

// The stream is still open on the new, empty file, so whoever receives this either writes through
// it or closes it before another writer takes the path.
struct ReservedFile {
    std::string path;
    ObjectRef<GFileOutputStream> stream;
};

// Creates the file exclusively, so two downloads of one name can never pick the same path.
std::optional<ReservedFile> reserve_file(const std::string& folder, const std::string& name, std::string& error) {
    g_mkdir_with_parents(folder.c_str(), 0755);
    // Number 0 tries the plain name, so with "Key.sav" and "Key (1).sav" present the third pass
    // creates "Key (2).sav". The last number tried is 9999.
    for (int number = 0; number < 10000; ++number) {
        const CharPtr path(g_build_filename(folder.c_str(), numbered(name, number).c_str(), nullptr));
        const ObjectRef<GFile> file = ObjectRef<GFile>::adopt(g_file_new_for_path(path.get()));
        ErrorSlot failure;
        auto stream = ObjectRef<GFileOutputStream>::adopt(g_file_create(file.get(), G_FILE_CREATE_NONE, nullptr, failure.out()));
        if (stream) return ReservedFile{path.get(), std::move(stream)};
        const ErrorPtr cause = failure.take();
        // Only a taken name is worth another number. A cause such as a missing permission would
        // meet the next name as well, so the loop ends with that reason.
        if (!g_error_matches(cause.get(), G_IO_ERROR, G_IO_ERROR_EXISTS)) {
            error = "cannot create a file in " + folder + (cause ? std::string(": ") + cause->message : "");
            return std::nullopt;
        }
    }
    error = "no free file name in " + folder;
    return std::nullopt;
}

void show_failure(const GtkHost& host, WebKitWebView* webview, const std::string& reason) {
    const AppWindow* window = host.window_of(webview);
    GtkWidget* dialog = gtk_message_dialog_new(window ? window->window : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                               GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                               "⚠️ 파일을 저장하지 못했어요");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    const auto& host = *static_cast<const GtkHost*>(data);
    const std::string name = safe_file_name(suggested);
    std::string error;
    const auto reserved = reserve_file(downloads_folder(), name, error);
    if (!reserved) {
        show_failure(host, webkit_download_get_web_view(download), name + ": " + error);
        // The "failed" handler also runs after this, finds no attached path and stays silent, so
        // the dialog above is the only one.
        webkit_download_cancel(download);
        return TRUE;
    }
    // Nothing is written here: closing leaves the empty file in place to hold the name until the
    // engine writes to it.
    g_output_stream_close(G_OUTPUT_STREAM(reserved->stream.get()), nullptr, nullptr);
    // The path is copied because reserved ends with this call, while the failure handler may need
    // it much later; g_free releases the copy along with the download.
    g_object_set_data_full(G_OBJECT(download), kReservedPathKey, g_strdup(reserved->path.c_str()), g_free);
    webkit_download_set_allow_overwrite(download, TRUE);  // over our own empty placeholder only
    const CharPtr uri(g_filename_to_uri(reserved->path.c_str(), nullptr, nullptr));
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
    const auto* reserved = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedPathKey));
    if (!reserved) return;  // refused before a name was reserved, and already reported
    // Leave no empty or partial file behind under the reserved name.
    g_unlink(reserved);
    const CharPtr name(g_path_get_basename(reserved));
    show_failure(*static_cast<const GtkHost*>(data), webkit_download_get_web_view(download),
                 std::string(name.get()) + ": " + (error ? error->message : "unknown error"));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), data);
}

}  // namespace

bool save_download(const GtkHost& host, WebKitWebView* webview, const char* suggested_name,
                   std::span<const std::uint8_t> bytes) {
    const std::string name = safe_file_name(suggested_name);
    std::string error;
    auto reserved = reserve_file(downloads_folder(), name, error);
    if (reserved) {
        ErrorSlot failure;
        auto* stream = G_OUTPUT_STREAM(reserved->stream.get());
        // The close runs only after a full write and must succeed too, because buffered data can
        // still fail to reach the disk at that point.
        const bool written = g_output_stream_write_all(stream, bytes.data(), bytes.size(), nullptr, nullptr, failure.out()) &&
                             g_output_stream_close(stream, nullptr, failure.out());
        if (written) return true;
        error = failure.message();
        g_unlink(reserved->path.c_str());  // no half-written file under the user's name
    }
    // Both failures arrive here, with error holding either the reason no file could be reserved or
    // the reason the write failed.
    show_failure(host, webview, name + ": " + error);
    return false;
}

void watch_downloads(GtkHost& host) {
    // The handlers receive this host pointer for each later download, so the host must outlive the
    // connection, and its web context must exist before this call.
    g_signal_connect(host.web_context.get(), "download-started", G_CALLBACK(on_download_started), &host);
}

}  // namespace brambleton::gtk
