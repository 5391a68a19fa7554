// Shell-style globs over window and web-view labels, matched against the
// whole label.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vessel {

// "*" matches any run of characters (none included), "?" one character, a
// bracketed class one character of the class ("[abc]", "[a-z]", negated with
// "[!x]" or "[^x]"); every other character matches itself, case-sensitively.
// Characters are Unicode code points of the UTF-8 text.
class Glob {
 public:
  static std::expected<Glob, std::string> compile(std::string_view text);

  // Time is at most proportional to the label's length times the glob's.
  bool matches(std::string_view label) const;

  const std::string& text() const { return text_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  enum class Kind : unsigned char { Literal, AnyOne, AnyRun, Class };
  // Small and flat: a grant holds globs of its own, many of them alike.
  struct Token {
    Kind kind;
    bool negated = false;           // for Class
    std::uint32_t value = 0;        // the code point of a Literal; a Class's first range
    std::uint32_t range_count = 0;  // for Class
  };
  bool accepts(const Token& token, char32_t c) const;

  Glob() = default;
  std::string text_;
  std::vector<Token> tokens_;
  std::vector<Range> ranges_;  // of every Class, in order
};

}  // namespace vessel
