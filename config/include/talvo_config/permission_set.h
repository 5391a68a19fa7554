// The shell's permission set: the application's and the framework's
// permission manifests, and the grants resolved from them, which say from
// which windows and pages each command may be called.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <vessel/acl.h>

namespace talvo {

using ManifestMap = std::map<std::string, vessel::PermissionManifest, std::less<>>;

// Key of the application's own manifest.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// "allow-" or "deny-" and the command with every '_' as '-'.
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The eleven manifests: "__app-acl__", "core" and the nine plugin manifests.
ManifestMap build_permission_manifests();

// The grants of every allowed command of the application's manifest and of
// the default set of "core": local pages and the maker's https pages, in the
// windows "main", "talvo-battle-*" and "private-*".
std::expected<vessel::GrantTable, std::string> build_grant_table(const ManifestMap& manifests);

// Manifests, grants, empty denial and scope tables, and the own-manifest flag.
std::expected<vessel::PermissionState, std::string> build_permission_state();

}  // namespace talvo
