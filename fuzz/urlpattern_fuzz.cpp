// Any text compiles to a URL pattern or fails with a reason, and any glob
// text to a glob; compiled ones test any address and label without fault.
// Input: the pattern text, a newline, then the address tested against it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vessel/glob.h"
#include "vessel/urlpattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Regexp groups run std::regex, whose nesting and backtracking grow with
  // the text; keep the texts short.
  if (size > 256) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = bytes.find('\n');
  const std::string_view text = bytes.substr(0, newline);
  const std::string_view input = newline == std::string_view::npos ? "" : bytes.substr(newline + 1);

  if (auto glob = vessel::Glob::compile(text)) {
    (void)glob->matches(input);
    // Text with no wildcard or class is a glob matching only itself.
    if (text.find_first_of("*?[") == std::string_view::npos && !glob->matches(text)) {
      __builtin_trap();
    }
  }

  auto pattern = vessel::url::UrlPattern::compile(text);
  if (!pattern) {
    if (pattern.error().empty()) __builtin_trap();
    return 0;
  }
  // A regexp group may backtrack for a long time on some inputs, as in any
  // ECMAScript engine; test only patterns without one.
  if (text.find('(') != std::string_view::npos) return 0;
  (void)pattern->test(input);
  (void)pattern->test(input, text);
  (void)pattern->test(text);
  return 0;
}
