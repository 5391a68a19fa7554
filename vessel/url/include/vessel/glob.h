// Shell-style globs over window and web-view labels, matched against the
// whole label.
#pragma once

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
  struct Token {
    Kind kind;
    bool negated = false;
    char32_t literal = 0;
    std::vector<Range> ranges;  // for Class
    bool accepts(char32_t c) const;
  };

  Glob() = default;
  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace vessel
