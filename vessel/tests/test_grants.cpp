// The page tests' grant check: local pages in the windows "main" and
// "second" are admitted; every other call is refused.
#include "vessel/acl.h"

namespace vessel {

std::optional<std::string> PermissionState::check(std::string_view key,
                                                  const CallSource& source) const {
  const bool admitted_window = source.window_label == "main" || source.window_label == "second";
  if (source.local && admitted_window) return std::nullopt;
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace vessel
