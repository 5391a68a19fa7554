// URL patterns of the WHATWG URL Pattern Standard (https://urlpattern.spec.whatwg.org/),
// compiled from a constructor string, and tested against URLs.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vessel/url.h"

namespace vessel::url {

namespace pattern {
class ComponentMatcher;
}

// Immutable once compiled; copies share the compiled components.
class UrlPattern {
 public:
  // As `new URLPattern(constructor_string, base)`: a text such as
  // "https://*.example.com" leaves the port only the scheme's default and
  // every later component a wildcard. Fails with the reason.
  static std::expected<UrlPattern, std::string> compile(
      std::string_view constructor_string, std::optional<std::string_view> base = std::nullopt);

  bool test(const Url& url) const;
  // Parses `input` against `base` first; text that does not parse never matches.
  bool test(std::string_view input, std::optional<std::string_view> base = std::nullopt) const;

  // Each component's pattern string, as the URLPattern getters give it.
  const std::string& protocol() const { return protocol_.pattern; }
  const std::string& username() const { return username_.pattern; }
  const std::string& password() const { return password_.pattern; }
  const std::string& hostname() const { return hostname_.pattern; }
  const std::string& port() const { return port_.pattern; }
  const std::string& pathname() const { return pathname_.pattern; }
  const std::string& search() const { return search_.pattern; }
  const std::string& hash() const { return hash_.pattern; }

 private:
  struct Component {
    std::string pattern;
    std::shared_ptr<const pattern::ComponentMatcher> matcher;
  };
  friend class PatternCompiler;
  UrlPattern() = default;

  Component protocol_;
  Component username_;
  Component password_;
  Component hostname_;
  Component port_;
  Component pathname_;
  Component search_;
  Component hash_;
};

}  // namespace vessel::url
