// Files dragged onto the window from other programs reach the page as File objects.
//
// WebKitGTK shows the page a file drag from outside only as the type "text/uri-list", with no data
// and no files (only a file input's own default action ever gets them), so a page's drop handler
// would never see a file. The shell therefore receives file drags itself: it asks the page, at
// every move, whether the element under the pointer takes the drag, as the page's dragover
// handlers answer in a browser, and on the drop it reads the dropped files and hands them to the
// page in a drop event. Drags that offer no files (text) stay with the engine.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux_host.hpp"
#include "page_scripts.hpp"

namespace brambleton::gtk {
namespace {

// Nothing larger is read: no save file comes near it, and the page refuses larger files unread.
constexpr gsize kMaxReadBytes = 16 * 1024 * 1024;
constexpr const char* kUriListTarget = "text/uri-list";
constexpr const char* kFileDragKey = "brambleton-file-drag";

struct DroppedFile {
    std::string name;  // UTF-8, as the page shows it
    guint64 size = 0;  // on disk
    gint64 modified_ms = 0;
    std::string type;
    std::optional<std::vector<std::uint8_t>> content;  // absent when it was not read
};

// The content of a file no longer than kMaxReadBytes; nothing when it cannot be read or turns out longer.
std::optional<std::vector<std::uint8_t>> read_whole(GFile* file, guint64& size) {
    const auto stream = ObjectRef<GFileInputStream>::adopt(g_file_read(file, nullptr, nullptr));
    if (!stream) return std::nullopt;
    std::vector<std::uint8_t> content;
    std::uint8_t chunk[65536];
    while (true) {
        const gssize read = g_input_stream_read(G_INPUT_STREAM(stream.get()), chunk, sizeof chunk, nullptr, nullptr);
        if (read < 0) return std::nullopt;
        if (read == 0) return content;
        content.insert(content.end(), chunk, chunk + read);
        if (content.size() > kMaxReadBytes) {
            size = std::max<guint64>(size, content.size());  // it grew since it was dropped
            return std::nullopt;
        }
    }
}

// The type the engine gives a chosen file of that name: by its ending, none when it says nothing.
std::string type_of(const char* name) {
    const CharPtr content_type(g_content_type_guess(name, nullptr, 0, nullptr));
    const CharPtr mime(content_type ? g_content_type_get_mime_type(content_type.get()) : nullptr);
    const std::string type = mime ? mime.get() : "";
    return type == "application/octet-stream" ? "" : type;
}

// A dropped item the page may get: a regular file of this machine. Folders, links to web pages
// and places of other machines are left out.
std::optional<DroppedFile> dropped_file(const char* uri) {
    const CharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
    if (!path) return std::nullopt;
    const auto file = ObjectRef<GFile>::adopt(g_file_new_for_path(path.get()));
    const auto info = ObjectRef<GFileInfo>::adopt(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_TIME_MODIFIED,
        G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) return std::nullopt;

    const CharPtr name(g_filename_display_basename(path.get()));
    DroppedFile dropped{
        .name = name.get(),
        .size = static_cast<guint64>(g_file_info_get_size(info.get())),
        .modified_ms = static_cast<gint64>(g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED)) * 1000,
        .type = type_of(name.get()),
        .content = std::nullopt,
    };
    if (dropped.size <= kMaxReadBytes) dropped.content = read_whole(file.get(), dropped.size);
    return dropped;
}

Json files_json(const std::vector<DroppedFile>& files) {
    Json list = Json::array();
    for (const DroppedFile& file : files) {
        Json entry = {{"name", file.name}, {"size", file.size}, {"lastModified", file.modified_ms}, {"type", file.type}};
        if (file.content) {
            const CharPtr base64(g_base64_encode(file.content->data(), file.content->size()));
            entry["content"] = base64.get();
        }
        list.push_back(std::move(entry));
    }
    return list;
}

// What the shell knows of the file drag now over one web view.
struct FileDrag {
    ObjectRef<GdkDragContext> context;
    bool accepted = false;     // the page's answer to the last dragover
    guint pending_leave = 0;   // GTK reports a leave just before every drop; the page hears of it only if no drop follows
    double x = 0;
    double y = 0;
};

FileDrag& drag_of(WebKitWebView* webview) {
    return *static_cast<FileDrag*>(g_object_get_data(G_OBJECT(webview), kFileDragKey));
}

bool is_ours(WebKitWebView* webview, GdkDragContext* context) {
    return drag_of(webview).context.get() == context;
}

bool offers_files(GdkDragContext* context) {
    const GdkAtom uri_list = gdk_atom_intern_static_string(kUriListTarget);
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
    return false;
}

bool shows_app_page(WebKitWebView* webview) {
    const char* uri = webkit_web_view_get_uri(webview);
    return uri && is_within_origin(uri, kAppOrigin);
}

// A step of the drag, played to the page; `done` gets the page's answer.
void play_step(WebKitWebView* webview, Json step, GAsyncReadyCallback done, gpointer data) {
    // The page's coordinates are CSS pixels.
    const double zoom = webkit_web_view_get_zoom_level(webview);
    step["x"] = step.value("x", 0.0) / zoom;
    step["y"] = step.value("y", 0.0) / zoom;
    const std::string text = step.dump(-1, ' ', true, Json::error_handler_t::replace);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "step", g_variant_new_string(text.c_str()));
    const std::string_view body = generated::file_drop_step_script;
    webkit_web_view_call_async_javascript_function(webview, body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, done, data);
}

bool page_answer(GObject* webview, GAsyncResult* result) {
    ErrorSlot error;
    const auto value = ObjectRef<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(webview), result, error.out()));
    return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

void tell_page_drag_left(WebKitWebView* webview) {
    play_step(webview, {{"kind", "leave"}}, nullptr, nullptr);
}

void forget_drag(WebKitWebView* webview) {
    FileDrag& drag = drag_of(webview);
    if (drag.pending_leave) g_source_remove(drag.pending_leave);
    drag = FileDrag{};
}

// Only ever a copy: a source told of a move would delete the user's file after the drop.
GdkDragAction copy_if_offered(GdkDragContext* context) {
    return (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) ? GDK_ACTION_COPY : GdkDragAction{};
}

struct PendingStatus {
    ObjectRef<GdkDragContext> context;
    guint time = 0;
};

void on_page_answered_dragover(GObject* webview, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<PendingStatus> pending(static_cast<PendingStatus*>(data));
    const bool accepted = page_answer(webview, result);
    FileDrag& drag = drag_of(WEBKIT_WEB_VIEW(webview));
    if (drag.context.get() == pending->context.get()) drag.accepted = accepted;
    gdk_drag_status(pending->context.get(), accepted ? copy_if_offered(pending->context.get()) : GdkDragAction{},
                    pending->time);
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
    auto* webview = WEBKIT_WEB_VIEW(widget);
    if (!offers_files(context)) return FALSE;  // the engine's own business
    FileDrag& drag = drag_of(webview);
    if (drag.context.get() != context) {
        forget_drag(webview);
        drag.context = ObjectRef<GdkDragContext>::retain(context);
    }
    if (drag.pending_leave) {
        g_source_remove(drag.pending_leave);
        drag.pending_leave = 0;
    }
    drag.x = x;
    drag.y = y;
    if (!shows_app_page(webview) || !copy_if_offered(context)) {
        drag.accepted = false;
        gdk_drag_status(context, GdkDragAction{}, time);
        return TRUE;
    }
    play_step(webview, {{"kind", "over"}, {"x", x}, {"y", y}}, guarded<on_page_answered_dragover>,
              std::make_unique<PendingStatus>(PendingStatus{ObjectRef<GdkDragContext>::retain(context), time}).release());
    return TRUE;
}

gboolean leave_now(gpointer data) {
    auto* webview = WEBKIT_WEB_VIEW(data);
    drag_of(webview).pending_leave = 0;
    tell_page_drag_left(webview);
    forget_drag(webview);
    return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
    auto* webview = WEBKIT_WEB_VIEW(widget);
    if (!is_ours(webview, context)) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    FileDrag& drag = drag_of(webview);
    if (!drag.pending_leave) drag.pending_leave = g_idle_add(guarded<leave_now>, webview);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
    auto* webview = WEBKIT_WEB_VIEW(widget);
    if (!is_ours(webview, context)) return FALSE;
    FileDrag& drag = drag_of(webview);
    if (drag.pending_leave) {
        g_source_remove(drag.pending_leave);
        drag.pending_leave = 0;
    }
    if (!drag.accepted || !shows_app_page(webview)) {
        tell_page_drag_left(webview);
        forget_drag(webview);
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    drag.x = x;
    drag.y = y;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListTarget), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer) {
    auto* webview = WEBKIT_WEB_VIEW(widget);
    if (!is_ours(webview, context)) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    const FileDrag& drag = drag_of(webview);
    const double x = drag.x;
    const double y = drag.y;
    forget_drag(webview);

    std::vector<DroppedFile> files;
    const std::unique_ptr<char*, decltype(&g_strfreev)> uris(gtk_selection_data_get_uris(data), &g_strfreev);
    for (char** uri = uris.get(); uri && *uri; ++uri)
        if (auto file = dropped_file(*uri)) files.push_back(std::move(*file));

    // A drop of nothing the page could read (a folder, a web link) changes nothing.
    if (files.empty() || !shows_app_page(webview)) {
        tell_page_drag_left(webview);
        gtk_drag_finish(context, FALSE, FALSE, time);
        return;
    }
    play_step(webview, {{"kind", "drop"}, {"x", x}, {"y", y}, {"files", files_json(files)}}, nullptr, nullptr);
    gtk_drag_finish(context, TRUE, FALSE, time);
}

}  // namespace

void deliver_file_drags_to_page(WebKitWebView* webview) {
    g_object_set_data_full(G_OBJECT(webview), kFileDragKey, std::make_unique<FileDrag>().release(), [](gpointer data) {
        const std::unique_ptr<FileDrag> drag(static_cast<FileDrag*>(data));
        if (drag->pending_leave) g_source_remove(drag->pending_leave);
    });
    g_signal_connect(webview, "drag-motion", G_CALLBACK(guarded<on_drag_motion>), nullptr);
    g_signal_connect(webview, "drag-leave", G_CALLBACK(guarded<on_drag_leave>), nullptr);
    g_signal_connect(webview, "drag-drop", G_CALLBACK(guarded<on_drag_drop>), nullptr);
    g_signal_connect(webview, "drag-data-received", G_CALLBACK(guarded<on_drag_data_received>), nullptr);
}

}  // namespace brambleton::gtk
