// Any bytes as a call body: the body parser and nlohmann::json::parse agree
// on whether it is JSON and, when it is, on its value and its text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = vessel::parse_json_body(text);
  const auto expected = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.has_value() == expected.is_discarded()) std::abort();
  if (parsed && (*parsed != expected || parsed->dump() != expected.dump())) std::abort();
  return 0;
}
