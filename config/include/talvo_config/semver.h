// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH[-PRE][+BUILD].
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <vessel/context.h>

namespace talvo {

// The whole of `text` as a semantic version, or why it is not one.
std::expected<vessel::SemVer, std::string> parse_semver(std::string_view text);

}  // namespace talvo
