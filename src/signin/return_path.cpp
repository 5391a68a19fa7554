#include "return_path.h"

#include <shared_signin/url/handoff_url.h>
#include <vessel/url.h>

namespace talvo::signin {

std::string handoff_return_path(std::string_view start_address) {
  const auto parsed = vessel::url::parse(start_address);
  return normalize_next_path(parsed ? parsed->href() : start_address);
}

}  // namespace talvo::signin
