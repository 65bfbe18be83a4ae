// Deciding one call against the resolved table, and the opener's URL scope.
#include "permission_check.hpp"

#include <algorithm>

#include "glob.hpp"

namespace brambleton {
namespace {

// An empty list matches no label.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [label](const std::string& pattern) { return glob_match(pattern, label); });
}

// A grant names the places it applies to: its windows, and its web views where it lists any.
// Either kind admits the call, so a grant for web views alone is usable too.
bool grant_matches(const Grant& grant, std::string_view window_label, std::string_view webview_label,
                   CallerContext context) {
    // The contexts must be equal, so a remote grant does not admit a local call either. A grant
    // with both pattern lists empty admits nothing.
    return grant.context == context &&
           (any_matches(grant.window_patterns, window_label) || any_matches(grant.webview_patterns, webview_label));
}

// The names are compared exactly, and null means the table has no entry for the command. The
// pointer leads into the table, so it holds only while the table is unchanged.
const std::vector<Grant>* grants_for(const CommandGrants& table, std::string_view command) {
    const auto found = std::ranges::find(table, command, &CommandGrants::value_type::first);
    return found == table.end() ? nullptr : &found->second;
}

// An entry counts only if it is an object with a text under "url"; any other entry is passed over
// and matches no URL.
bool url_matches(const std::vector<Json>& entries, std::string_view url) {
    return std::ranges::any_of(entries, [url](const Json& entry) {
        if (!entry.is_object()) return false;
        const auto pattern = entry.find("url");
        return pattern != entry.end() && pattern->is_string() && glob_match(pattern->get_ref<const std::string&>(), url);
    });
}

}  // namespace

bool needs_check(const PermissionAuthority& authority, const BridgeCall& call) {
    // This comes first, so fetching channel data is exempt for remote callers as well.
    if (call.command == kChannelFetchCommand) return false;
    if (call.target || call.caller == CallerContext::remote) return true;
    // What is left is a local call without a target. build_permission_authority leaves this switch
    // at false, so with its table such calls go unchecked.
    return authority.resolved.app_permissions;
}

std::optional<std::vector<Grant>> resolve_access(const PermissionAuthority& authority, const BridgeCall& call) {
    const auto matches = [&](const Grant& grant) {
        return grant_matches(grant, call.window_label, call.webview_label, call.caller);
    };
    const std::string_view command = call.command;
    if (const auto* denied = grants_for(authority.resolved.denied, command)) {
        // A denial counts only when its own context and labels fit the caller; one that fits
        // outweighs any number of allowing grants.
        if (std::ranges::any_of(*denied, matches)) return std::nullopt;
    }
    const auto* allowed = grants_for(authority.resolved.allowed, command);
    if (allowed == nullptr) return std::nullopt;
    std::vector<Grant> admitting;
    std::ranges::copy_if(*allowed, std::back_inserter(admitting), matches);
    // No match is turned into nothing, so a caller that gets a list can rely on at least one grant
    // in it.
    if (admitting.empty()) return std::nullopt;
    return admitting;
}

// The key is the bare group name, without "core:", as the resolver files it. Null means that no
// granted permission gave the group a scope.
const Scope* global_scope(const PermissionAuthority& authority, std::string_view key) {
    const auto& scopes = authority.resolved.global_scopes;
    const auto found = std::ranges::find(scopes, key, &std::pair<std::string, Scope>::first);
    return found == scopes.end() ? nullptr : &found->second;
}

std::string refusal_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

Result<void> check_opener_url(const Scope& scope, std::string_view url, std::optional<std::string_view> program) {
    // A deny match wins over an allow match, and an empty allow list refuses every URL. The
    // program only adds to the refusal text.
    if (!url_matches(scope.deny, url) && url_matches(scope.allow, url)) return {};
    std::string refusal = "Not allowed to open url " + std::string(url);
    if (program) refusal += " with " + std::string(*program);
    return fail(std::move(refusal));
}

}  // namespace brambleton
