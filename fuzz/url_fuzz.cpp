// Any input parses to a URL or failure; a URL's serialisation parses again,
// to the same serialisation, with and without a base; and a leading space,
// which the parser trims, changes nothing (it keeps the input from the
// one-pass reading of common URLs, so both ways are compared).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vessel/url.h"

namespace {

void check_round_trip(const vessel::url::Url& url) {
  const auto again = vessel::url::parse(url.href());
  if (!again || again->href() != url.href()) __builtin_trap();
  // Every getter reads within the one buffer.
  (void)url.protocol();
  (void)url.username();
  (void)url.password();
  (void)url.host();
  (void)url.port();
  (void)url.pathname();
  (void)url.search();
  (void)url.hash();
  (void)url.origin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto base = vessel::url::parse("https://user:pass@example.org:8080/a/b/c?q#f");
  static const auto file_base = vessel::url::parse("file:///C:/dir/file");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const vessel::url::Url* against :
       {static_cast<const vessel::url::Url*>(nullptr), &*base, &*file_base}) {
    const auto url = vessel::url::parse(input, against);
    if (url) check_round_trip(*url);
    const auto trimmed = vessel::url::parse(" " + std::string(input), against);
    if (url.has_value() != trimmed.has_value() || (url && url->href() != trimmed->href())) {
      __builtin_trap();
    }
  }
  return 0;
}
