/*
 * Answers bridge calls for the groups built here by comparing the command's name with fixed
 * strings and replying with a value or an error text. A registration's start makes the handler,
 * and the handler then runs once per call, reading its arguments through argument or
 * text_argument, so a missing or mistyped one becomes an error reply or a default. The app and
 * opener handlers keep a reference to the context they were started with, which must therefore
 * outlive them; the path handler keeps nothing.
 */
#include "command_groups.hpp"

#include <algorithm>
#include <filesystem>

#include "page_scripts.hpp"
#include "permission_check.hpp"

namespace brambleton {
namespace {

// Points into the call's own arguments, so the result is valid only as long as the call is.
// Arguments that are not JSON, or JSON that is not an object, count as having no key. A key set to
// JSON null is still found, which is why callers check the type as well as the pointer.
const Json* argument(const BridgeCall& call, std::string_view key) {
    const Json* object = std::get_if<Json>(&call.arguments);
    if (!object || !object->is_object()) return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

Reply missing_text(std::string_view command, std::string_view key) {
    return Reply::error("command " + std::string(command) + " missing required key " + std::string(key));
}

// Paths travel as UTF-8 text; the system's narrow encoding (an ANSI code page on Windows) would
// garble names such as "도란솔.sav".
std::filesystem::path path_from_text(std::string_view text) {
    // The char8_t string is what tells std::filesystem that the bytes are UTF-8; a plain char
    // string would be read in the narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
std::string text_from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}
std::string generic(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return {text.begin(), text.end()};
}

// "/a/b/" names the same directory as "/a/b"; the root keeps its separator.
std::filesystem::path without_trailing_separator(std::filesystem::path path) {
    while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    return path;
}

bool ends_with_separator(std::string_view text) { return !text.empty() && (text.back() == '/' || text.back() == '\\'); }

// Both the handler's first check and the registration's command list read this table, so the two
// cannot drift apart.
constexpr std::string_view kPathCommands[] = {"join", "is_absolute", "normalize", "dirname", "extname", "basename"};

}  // namespace

// An empty string is a value here, not an absence: only a missing key or another type gives
// nothing.
std::optional<std::string> text_argument(const BridgeCall& call, std::string_view key) {
    const Json* value = argument(call, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// A label that is not a string falls back to the caller's window, but an empty one is taken as
// given.
std::string addressed_window_label(const BridgeCall& call) {
    return text_argument(call, "label").value_or(std::string(call.window_label));
}

Json size_json(std::int64_t width, std::int64_t height) { return {{"width", width}, {"height", height}}; }
Json position_json(std::int64_t x, std::int64_t y) { return {{"x", x}, {"y", y}}; }

GroupHandler app_group(const AppContext& context) {
    return [&context](std::string_view command, const BridgeCall& call, std::span<const Grant>) -> Reply {
        if (command == "name") return Reply::success(context.package.name);
        if (command == "version") return Reply::success(context.config.version);
        if (command == "identifier") return Reply::success(context.config.identifier);
        if (command == "toolkit_version") return Reply::success(kShellVersion);
        if (command == "supports_multiple_windows") return Reply::success(false);
        return Reply::error(unsupported_text(call.command));
    };
}

GroupHandler path_group() {
    return [](std::string_view command, const BridgeCall& call, std::span<const Grant>) -> Reply {
        namespace fs = std::filesystem;
        // Checked before any argument is read, so an unknown command is answered as unsupported
        // and not as a missing path.
        if (std::find(std::begin(kPathCommands), std::end(kPathCommands), command) == std::end(kPathCommands))
            return Reply::error(unsupported_text(call.command));
        if (command == "join") {
            const Json* parts = argument(call, "paths");
            if (!parts || !parts->is_array()) return missing_text(command, "paths");
            fs::path joined;
            for (const Json& part : *parts) {
                if (!part.is_string()) return Reply::error("every entry of paths must be a string");
                // An absolute part replaces what was joined before it: on a POSIX system "a",
                // "/b", "c" give "/b/c". Nothing is normalized, so "a", "..", "b" stay "a/../b",
                // and an empty array gives empty text.
                joined /= path_from_text(part.get_ref<const std::string&>());
            }
            return Reply::success(generic(joined));
        }
        const auto text = text_argument(call, "path");
        if (!text) return missing_text(command, "path");
        const fs::path path = path_from_text(*text);
        if (command == "is_absolute") return Reply::success(path.is_absolute());
        if (command == "normalize") {
            // The lexical normal form of an empty path is empty too, so the current directory is
            // named here.
            if (text->empty()) return Reply::success(".");
            // Works on the text alone: the disk is not read and links are not resolved. The normal
            // form can gain a separator the caller never wrote, as "a/b/.." becomes "a/", so it is
            // cut to "a" unless the given text ended with one; "a/./b/" stays "a/b/".
            const fs::path normal = path.lexically_normal();
            return Reply::success(generic(ends_with_separator(*text) ? normal : without_trailing_separator(normal)));
        }
        if (command == "dirname") {
            // The separator has to go first, because parent_path of "/a/b/" is "/a/b", not "/a". A
            // bare "file" has neither parent nor root and is an error, while "/" answers itself.
            const fs::path parent = without_trailing_separator(path.lexically_normal()).parent_path();
            if (parent.empty() && !path.has_root_path()) return Reply::error("Couldn't get the parent directory");
            return Reply::success(generic(parent.empty() ? path.root_path() : parent));
        }
        if (command == "extname") {
            // The extension comes with its dot, which is dropped below. "a.tar.gz" gives "gz",
            // ".profile" counts as having none and is an error, and "name." succeeds with empty
            // text.
            const std::string extension = text_from_path(path.extension());
            if (extension.empty()) return Reply::error("Couldn't get the extension of the file");
            return Reply::success(extension.substr(1));
        }
        if (command == "basename") {
            // A path ending in a separator has an empty filename, so the component before it is
            // used: "a/b/" gives "b". The root has none either way and is an error.
            std::string name = text_from_path(path.filename());
            if (name.empty()) name = text_from_path(path.parent_path().filename());
            if (name.empty()) return Reply::error("Couldn't get the basename");
            // The ending is compared as plain text, dot included: "Key.sav" without ".sav" is
            // "Key", without "sav" it is "Key.". A name equal to the ending is kept whole, so the
            // answer never becomes empty.
            if (const auto ext = text_argument(call, "ext"); ext && name.size() > ext->size() && name.ends_with(*ext))
                name.resize(name.size() - ext->size());
            return Reply::success(name);
        }
        // Reached only if a name is added to kPathCommands without a branch above.
        return Reply::error(unsupported_text(call.command));
    };
}

GroupHandler opener_group(const AppContext& context, OpenerLauncher launcher) {
    return [&context, launcher = std::move(launcher)](std::string_view command, const BridgeCall& call,
                                                      std::span<const Grant>) -> Reply {
        // Optional: when it is absent or not a string, the launcher gets no program.
        const auto program = text_argument(call, "with");
        auto to_reply = [](const Result<void>& opened) {
            return opened.ok() ? Reply::success(nullptr) : Reply::error(opened.error().message);
        };
        if (command == "open_url") {
            const auto url = text_argument(call, "url");
            if (!url) return missing_text(command, "url");
            // With no global scope for the opener, the URL is still checked, against an empty
            // scope, so the check is never skipped.
            const Scope* scope = global_scope(*context.permissions, "opener");
            const Scope empty;
            if (const auto allowed = check_opener_url(scope ? *scope : empty, *url, program); !allowed.ok())
                return Reply::error(allowed.error().message);
            return to_reply(launcher.open_url(*url, program));
        }
        if (command == "open_path") {
            const auto path = text_argument(call, "path");
            if (!path) return missing_text(command, "path");
            return to_reply(launcher.open_path(*path, program));
        }
        if (command == "reveal_item_in_dir") {
            const Json* paths = argument(call, "paths");
            if (!paths || !paths->is_array()) return missing_text(command, "paths");
            // Every entry is read before the launcher is called, so one bad entry means nothing is
            // shown.
            std::vector<std::string> items;
            for (const Json& item : *paths) {
                if (!item.is_string()) return Reply::error("every entry of paths must be a string");
                items.push_back(item.get<std::string>());
            }
            return to_reply(launcher.reveal_items(items));
        }
        return Reply::error(unsupported_text(call.command));
    };
}

GroupRegistration app_registration() {
    // The names repeat those app_group compares with; a new command has to be added in both
    // places.
    return {.name = "app",
            .commands = {"name", "version", "identifier", "toolkit_version", "supports_multiple_windows"},
            .start = [](const GroupStart& start) { return app_group(start.context); },
            .leaves_event_loop = false,
            .page_scripts = {}};
}

GroupRegistration path_registration() {
    return {.name = "path",
            .commands = {std::begin(kPathCommands), std::end(kPathCommands)},
            .start = [](const GroupStart&) { return path_group(); },
            .leaves_event_loop = false,
            .page_scripts = {}};
}

GroupRegistration unsupported_registration(std::string_view group) {
    // The name is copied, so the caller's text need not outlive the registration.
    return {.name = std::string(group),
            .commands = {},
            .start = [](const GroupStart&) -> GroupHandler {
                return [](std::string_view, const BridgeCall& call, std::span<const Grant>) {
                    return Reply::error(unsupported_text(call.command));
                };
            },
            .leaves_event_loop = false,
            .page_scripts = {}};
}

// The launcher is made when the group starts, not when it is registered, and each start makes its
// own.
GroupRegistration opener_registration(bool link_click_script, std::function<OpenerLauncher()> launcher) {
    GroupRegistration registration{
        .name = "opener",
        .commands = {"open_url", "open_path", "reveal_item_in_dir"},
        .start = [launcher = std::move(launcher)](const GroupStart& start) { return opener_group(start.context, launcher()); },
        .leaves_event_loop = true,
        .page_scripts = {},
    };
    if (link_click_script) registration.page_scripts.push_back(generated::opener_link_click_script);
    return registration;
}

}  // namespace brambleton
