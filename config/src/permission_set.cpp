/*
 * Builds the permission state: manifests that describe commands, and a grant table that says which
 * commands may be called from where. build_permission_state makes the manifests first, because the
 * grant keys are read out of them: the application's allowed commands, and the plugin commands
 * reached through the default set of "core". Each key then gets the same four grants, one per page
 * context, all with the same window globs. Failures travel up as error strings, and no partly
 * filled table is returned.
 */
#include "talvo_config/permission_set.h"

#include <algorithm>
#include <span>
#include <vector>

#include <talvo_config/command_names.h>
#include <talvo_settings/build_settings.h>

#include <talvo_text/expected.h>

using talvo::text::pass_error;

namespace talvo {
namespace {

// One of the framework's command plugins: the commands of its default set in
// that set's order, then the rest of its commands.
struct PluginCommands {
  std::string_view plugin;
  std::vector<std::string_view> default_set;
  // These get manifest entries but no grant, since granted_keys follows the default sets only: the
  // window command "close" is known and still refused.
  std::vector<std::string_view> others;
};

// In the order the default set of "core" names them.
const std::vector<PluginCommands>& plugin_commands() {
  // Built on the first call and shared from then on; the views point at string literals, so they
  // stay valid.
  static const std::vector<PluginCommands> plugins = {
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"},
       {}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}, {}},
      {"window",
       {"get_all_windows",    "scale_factor",
        "inner_position",     "outer_position",
        "inner_size",         "outer_size",
        "is_fullscreen",      "is_minimized",
        "is_maximized",       "is_focused",
        "is_decorated",       "is_resizable",
        "is_maximizable",     "is_minimizable",
        "is_closable",        "is_visible",
        "is_enabled",         "title",
        "current_monitor",    "primary_monitor",
        "monitor_from_point", "available_monitors",
        "cursor_position",    "theme",
        "is_always_on_top",   "activity_name",
        "scene_identifier",   "internal_toggle_maximize"},
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "toggle_maximize",
        "unmaximize",
        "unminimize",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces"}},
      {"webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
        "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_show"}},
      {"app",
       {"version", "name", "vessel_version", "identifier", "bundle_type", "register_listener",
        "remove_listener", "supports_multiple_windows"},
       {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
        "remove_data_store", "set_app_theme", "set_dock_visibility"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"resources", {"close"}, {}},
      {"menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"},
       {}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"},
       {}},
  };
  return plugins;
}

// The windows that every grant admits.
constexpr std::string_view kGrantedWindows[] = {"main", "talvo-battle-*", "private-*"};

constexpr std::string_view kDefaultSet = "default";
// Ends each reference that "core" makes: "core:window:default" is the default set of the manifest
// "core:window".
constexpr std::string_view kDefaultSuffix = ":default";

std::string manifest_key(std::string_view plugin) {
  return "core:" + std::string(plugin);
}

// A manifest holding an allowing and a denying entry for every command.
vessel::PermissionManifest manifest_of(std::span<const std::string_view> commands) {
  vessel::PermissionManifest manifest;
  for (std::string_view command : commands) {
    vessel::PermissionEntry allow{.identifier = permission_identifier("allow-", command),
                                  .allowed_commands = {std::string(command)}};
    vessel::PermissionEntry deny{.identifier = permission_identifier("deny-", command),
                                 .denied_commands = {std::string(command)}};
    manifest.entries.emplace(allow.identifier, std::move(allow));
    manifest.entries.emplace(deny.identifier, std::move(deny));
  }
  return manifest;
}

vessel::DefaultPermissionSet default_set_of(std::vector<std::string> permissions) {
  return {std::string(kDefaultSet), "", std::move(permissions)};
}

// The commands that the allowing entries `permissions` of `manifest` name.
std::expected<std::vector<std::string>, std::string> allowed_commands(
    const vessel::PermissionManifest& manifest, std::string_view manifest_name,
    const std::vector<std::string>& permissions) {
  // Command names are read from the entries because an identifier cannot be turned back into one:
  // "allow-inner-size" has lost the underscore of "inner_size".
  std::vector<std::string> commands;
  for (const std::string& identifier : permissions) {
    const auto entry = manifest.entries.find(identifier);
    if (entry == manifest.entries.end()) {
      return std::unexpected("permission " + identifier + " not in " + std::string(manifest_name));
    }
    commands.insert(commands.end(), entry->second.allowed_commands.begin(),
                    entry->second.allowed_commands.end());
  }
  return commands;
}

// Every command key that the grant set covers: the application's allowed
// commands by bare name, and the framework's through the default set of
// "core" as "plugin:<plugin>|<command>".
std::expected<std::vector<std::string>, std::string> granted_keys(const ManifestMap& manifests) {
  const auto app = manifests.find(kAppManifestKey);
  const auto core = manifests.find("core");
  // An application manifest with no entries passes; a missing one does not. "core" must also have
  // its default set, which the second loop walks.
  if (app == manifests.end() || core == manifests.end() || !core->second.default_set) {
    return std::unexpected("the application and core manifests are required");
  }
  std::vector<std::string> keys;
  // Allowing and denying entries are both visited, but manifest_of leaves allowed_commands empty
  // in a denying entry, so that one adds nothing.
  for (const auto& [identifier, entry] : app->second.entries) {
    keys.insert(keys.end(), entry.allowed_commands.begin(), entry.allowed_commands.end());
  }
  for (const std::string& reference : core->second.default_set->permissions) {
    // Only whole default sets are followed; a reference to a single permission is an error and is
    // not skipped.
    if (!reference.ends_with(kDefaultSuffix)) {
      return std::unexpected("core names " + reference + ", not a default set");
    }
    // "core:window:default" has 19 characters and the suffix 8, which leaves "core:window", the
    // key under which build_permission_manifests stored the plugin.
    const std::string key = reference.substr(0, reference.size() - kDefaultSuffix.size());
    const auto plugin = manifests.find(key);
    if (plugin == manifests.end() || !plugin->second.default_set) {
      return std::unexpected("no default set for " + reference);
    }
    auto commands = allowed_commands(plugin->second, key, plugin->second.default_set->permissions);
    if (!commands) return pass_error(commands);
    // From "core:window" this takes "window" and gives "plugin:window|", so inner_size becomes
    // "plugin:window|inner_size". A key without a colon would be used whole, as npos + 1 is 0.
    const std::string prefix = "plugin:" + key.substr(key.find(':') + 1) + "|";
    for (const std::string& command : *commands) keys.push_back(prefix + command);
  }
  return keys;
}

// Compiles the globs anew on each call, as the caller moves the result into one grant. A pattern
// that does not compile gives an error naming it.
std::expected<std::vector<vessel::Glob>, std::string> granted_windows() {
  std::vector<vessel::Glob> globs;
  globs.reserve(std::size(kGrantedWindows));  // each of the 448 grants holds its own
  for (std::string_view text : kGrantedWindows) {
    auto glob = vessel::Glob::compile(text);
    if (!glob) return std::unexpected("window glob " + std::string(text) + ": " + glob.error());
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// The four grants of one key: local pages, then the panel's origin, the
// maker's other host and any sub-domain of the maker's domain.
std::expected<std::vector<vessel::CommandGrant>, std::string> grants_of_key() {
  std::vector<vessel::ExecutionContext> contexts = {vessel::LocalContext{}};
  // The elements of an initializer list are const, so the loop variable is a copy, and that copy
  // can be moved into compile.
  for (std::string text : {"https://" + std::string(settings::kPanelHost),
                           "https://" + std::string(settings::kMakerHost),
                           "https://*." + std::string(settings::kMakerDomain)}) {
    auto remote = vessel::RemoteContext::compile(std::move(text));
    if (!remote) return pass_error(remote);
    contexts.emplace_back(std::move(*remote));
  }
  std::vector<vessel::CommandGrant> grants;
  grants.reserve(contexts.size());
  for (vessel::ExecutionContext& context : contexts) {
    auto windows = granted_windows();
    if (!windows) return pass_error(windows);
    // The empty third member is the list of web view globs, so these grants admit by window label
    // alone.
    grants.push_back({std::move(context), std::move(*windows), {}, std::nullopt});
  }
  return grants;
}

}  // namespace

// Joins prefix and command and turns every underscore into a hyphen: "allow-" and "set_size" give
// "allow-set-size". Commands that differ only in that character would share an identifier, so
// names within one manifest must not.
std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier = std::string(prefix) + std::string(command);
  std::ranges::replace(identifier, '_', '-');
  return identifier;
}

// Makes eleven manifests: the application's, one for each of the nine plugins, and "core", which
// has no entries and only refers to the plugins' default sets. Keys and references are written in
// the form that granted_keys takes apart again, so the two must change together.
ManifestMap build_permission_manifests() {
  ManifestMap manifests;
  manifests.emplace(kAppManifestKey, manifest_of(command_name::kAll));
  std::vector<std::string> core_set;
  for (const PluginCommands& plugin : plugin_commands()) {
    std::vector<std::string_view> commands = plugin.default_set;
    commands.insert(commands.end(), plugin.others.begin(), plugin.others.end());
    vessel::PermissionManifest manifest = manifest_of(commands);
    std::vector<std::string> defaults;
    // These identifiers must be formed just as manifest_of forms them, or allowed_commands finds
    // no entry and the grant table fails.
    for (std::string_view command : plugin.default_set) {
      defaults.push_back(permission_identifier("allow-", command));
    }
    manifest.default_set = default_set_of(std::move(defaults));
    const std::string key = manifest_key(plugin.plugin);
    core_set.push_back(key + std::string(kDefaultSuffix));
    manifests.emplace(key, std::move(manifest));
  }
  vessel::PermissionManifest core;
  core.default_set = default_set_of(std::move(core_set));
  manifests.emplace("core", std::move(core));
  return manifests;
}

// Turns the keys into a table of key to grants. The 20 application commands and the 92 commands in
// the plugins' default sets give 112 keys of four grants each. The first error ends the work, and
// the table built so far is dropped.
std::expected<vessel::GrantTable, std::string> build_grant_table(const ManifestMap& manifests) {
  auto keys = granted_keys(manifests);
  if (!keys) return pass_error(keys);
  vessel::GrantTable table;
  for (std::string& key : *keys) {
    auto grants = grants_of_key();
    if (!grants) return pass_error(grants);
    // A key met twice has its grants replaced, not doubled to eight; the grants do not depend on
    // the key.
    table.insert_or_assign(std::move(key), std::move(*grants));
  }
  return table;
}

std::expected<vessel::PermissionState, std::string> build_permission_state() {
  vessel::PermissionState state;
  state.manifests = build_permission_manifests();
  auto grants = build_grant_table(state.manifests);
  if (!grants) return pass_error(grants);
  state.grants = std::move(*grants);
  // With the flag set, application commands from local pages need a grant too; without it such
  // calls pass whatever their name.
  state.has_app_manifest = true;
  return state;
}

}  // namespace talvo
