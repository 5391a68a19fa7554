// The URL Standard's host parser and host serializer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vessel/url.h"

namespace vessel::url {

// Parses `input` as a host (opaque when `is_opaque`, i.e. the URL is not
// special) and writes its serialisation to `out`. Failure is nullopt.
std::optional<HostKind> parse_host(std::string_view input, bool is_opaque, std::string& out);

}  // namespace vessel::url
