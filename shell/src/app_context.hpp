#pragma once
// The one immutable value the shell runs on: configuration, package record, embedded files,
// default window icon, global scripts and the permission authority.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app_config.hpp"
#include "embedded_assets.hpp"
#include "result.hpp"
#include "semantic_version.hpp"

namespace brambleton {

// The permission table (permissions.hpp), which only the bridge's checkpoint and the groups that
// read scopes look into: it holds JSON values, and the context's many readers need none of them.
struct PermissionAuthority;

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct RgbaImage {
    std::span<const std::uint8_t> pixels;  // 8-bit RGBA, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct AppContext {
    AppConfig config;
    std::span<const EmbeddedAsset> page_table;
    std::span<const EmbeddedAsset> font_store;
    RgbaImage default_window_icon;
    std::optional<RgbaImage> app_icon;
    PackageInfo package;
    std::shared_ptr<const PermissionAuthority> permissions;
    std::vector<std::string_view> global_scripts;  // in the order they are given to pages
};

// Builds the context from the compiled-in values; fails when one of them does not parse (the
// version, a window pattern of the permission table).
Result<AppContext> build_app_context(std::span<const EmbeddedAsset> page_table);

}  // namespace brambleton
