// The permission state and the grant check that every page command passes
// before any handler runs.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessel {

// Who made a call: the engine-given address of the calling page (never one
// written by the page) and the labels of its window and web view.
struct CallSource {
  bool local = false;    // served by the framework's own scheme
  std::string page_url;  // origin or address of the remote page
  std::string window_label;
  std::string webview_label;
};

// Filled in by the permission-set work (grant table, denial table, manifests,
// own-manifest flag); see config/.
class PermissionState {
 public:
  // nullopt when admitted; otherwise "Command {key} not allowed by ACL".
  std::optional<std::string> check(std::string_view key, const CallSource& source) const;
  // (tables)
};

}  // namespace vessel
