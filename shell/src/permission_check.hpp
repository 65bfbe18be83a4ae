#pragma once
// Deciding one call against the resolved permission table, and the opener's URL scope.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "permissions.hpp"
#include "result.hpp"

namespace brambleton {

// Whether the table must be consulted for this call at all: a group's command always, the
// program's own when it comes from elsewhere or the table checks those too.
bool needs_check(const PermissionAuthority& authority, const BridgeCall& call);

// The grants that admit the call, or nothing when it is refused (denied first, then allowed).
std::optional<std::vector<Grant>> resolve_access(const PermissionAuthority& authority, const BridgeCall& call);

const Scope* global_scope(const PermissionAuthority& authority, std::string_view key);

// "Command <name> not allowed by ACL"
std::string refusal_text(std::string_view command);

// The opener's URL scope: fails with the refusal text unless the URL is allowed.
Result<void> check_opener_url(const Scope& scope, std::string_view url, std::optional<std::string_view> program);

}  // namespace brambleton
