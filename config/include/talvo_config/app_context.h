// The application context that the framework receives at start-up: the
// shell's configuration, package data, window icon, permission set, local
// pages and global page scripts, all built into the program.
#pragma once

#include <vessel/context.h>

#include "talvo_config/embedded_assets.h"

namespace talvo {

// Pure construction from built-in data; every run yields the same record.
// Ends the process with a message if the built-in data were unusable.
vessel::AppContext build_app_context(EmbeddedAssetTable assets);

}  // namespace talvo
