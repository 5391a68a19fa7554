// The hand-off's return path, taken from the start address as the URL parser
// reads it.
#pragma once

#include <string>
#include <string_view>

namespace talvo::signin {

// normalize_next_path of the parsed start address's serialisation: its path,
// query and fragment as a browser follows them ('\' is '/' in a special
// scheme), so that a path naming another host ("//host/…", "/\host/…") loses
// its extra slashes. A start address that does not parse is taken as typed.
std::string handoff_return_path(std::string_view start_address);

}  // namespace talvo::signin
