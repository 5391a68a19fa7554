// The host test of the commands that open panel addresses: an https address
// on the panel host, any port, path and query.
#pragma once

#include <expected>
#include <string_view>

#include <vessel/url.h>

namespace talvo {

enum class PanelTargetError { NoPanelAddress, BadAddress, ForeignHost };

std::expected<vessel::url::Url, PanelTargetError> panel_host_target(std::string_view address);

}  // namespace talvo
