/*
 * Gathers the generated configuration, package record, assets and scripts into one AppContext,
 * settling the package version and the permission authority first, so that a caller gets either a
 * whole context or the first error.
 */
#include "app_context.hpp"

#include "fatal_failure.hpp"
#include "page_scripts.hpp"
#include "permission_settings.hpp"

namespace brambleton {

Result<AppContext> build_app_context(std::span<const EmbeddedAsset> page_table) {
    AppConfig config = generated::app_config();
    const PackageSettings settings = generated::package_settings();
    const auto version = parse_semantic_version(settings.version);
    if (!version) return fail("the package version \"" + settings.version + "\" is not a semantic version");
    PackageInfo package{settings.name, *version, settings.authors, settings.description, settings.package_name};
    auto authority = build_permission_authority();
    if (!authority.ok()) return fail(authority.error());
    // Shared and const, so copies of the context point at one table that none of them can change.
    auto permissions = std::make_shared<const PermissionAuthority>(std::move(authority).value());

    std::vector<std::string_view> global_scripts;
    if (config.with_global_script) global_scripts = {generated::shell_api_script, generated::opener_api_script};

    // page_table is only a view: the caller's table must outlive the context and its copies.
    return AppContext{
        .config = std::move(config),
        .page_table = page_table,
        .font_store = generated::font_store,
        .default_window_icon = {generated::default_window_icon_rgba, 32, 32},
        .app_icon = std::nullopt,
        .package = std::move(package),
        .permissions = std::move(permissions),
        .global_scripts = std::move(global_scripts),
    };
}

}  // namespace brambleton
