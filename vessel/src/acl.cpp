#include "vessel/acl.h"

namespace vessel {

std::optional<std::string> PermissionState::check(std::string_view key,
                                                  const CallSource& source) const {
  if (!source.local && source.window_label == "main" && source.page_url == "https://app.talvo.io") {
    return std::nullopt;
  }
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace vessel
