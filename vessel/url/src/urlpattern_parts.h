// The URL Pattern Standard's pattern strings (https://urlpattern.spec.whatwg.org/):
// tokenizer, parser to a part list, the pattern string generated back from a
// part list, and the matcher of one component built from a part list.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vessel::url::pattern {

template <typename T>
using Result = std::expected<T, std::string>;

// "options": a delimiter and a prefix code point, each ASCII or empty.
struct Options {
  std::string_view delimiter;
  std::string_view prefix;
};
inline constexpr Options kDefaultOptions{"", ""};
inline constexpr Options kHostnameOptions{".", ""};
inline constexpr Options kPathnameOptions{"/", "/"};

enum class TokenType : std::uint8_t {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

// Index and value are byte offsets into, and a view of, the tokenized input.
struct Token {
  TokenType type;
  std::size_t index;
  std::string_view value;
};

enum class TokenizePolicy : std::uint8_t { Strict, Lenient };

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// Whether `c` may stand in a group name, `first` telling whether it opens it.
bool is_valid_name_code_point(char32_t c, bool first);

enum class PartType : std::uint8_t { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier : std::uint8_t { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type;
  std::string value;  // fixed text, or the regexp of a Regexp part
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// Canonicalizes the fixed text of one component, or fails with a reason.
using EncodingCallback = Result<std::string> (*)(std::string_view);

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encode);

// The standard's canonicalize-* callbacks for each component's fixed text.
Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

std::string escape_pattern_string(std::string_view input);

// Decides whether one component's text matches, as the regular expression
// that the standard generates from the part list would: an automaton over the
// parts, run without backtracking, with std::regex only for the text that a
// regexp group must match. Small automata without regexp groups are turned
// into a table-driven deterministic one when compiled.
class ComponentMatcher {
 public:
  static Result<ComponentMatcher> build(const std::vector<Part>& parts, const Options& options);

  bool matches(std::string_view input) const;
  bool matches_anything() const { return shape_ == Shape::Anything; }

 private:
  enum class Shape : std::uint8_t { Anything, Exactly, Deterministic, Automaton };
  enum class Op : std::uint8_t {
    Byte,           // consumes `byte`
    AnyButNewline,  // consumes one byte of a full wildcard
    AnyButByte,     // consumes one byte other than `byte` (segment wildcard)
    AnyByte,        // consumes one byte (segment wildcard without delimiter)
    Split,          // goes on at `out` and at `alt`
    Span,           // consumes text that regexps_[alt] matches whole
    Accept,
  };
  struct State {
    Op op;
    unsigned char byte = 0;
    std::uint32_t out = 0;
    std::uint32_t alt = 0;
  };
  class Builder;
  static bool consumes(const State& state, unsigned char c);
  std::uint64_t closure_of(std::uint32_t state) const;
  bool build_deterministic();
  bool run(std::string_view input) const;

  // What a component other than anything or fixed text runs on; kept out of
  // line, since most components of a pattern need none of it.
  struct Tables {
    std::vector<State> states;
    std::uint32_t start = 0;
    std::vector<std::regex> regexps;
    // The deterministic form: state 0 rejects, state 1 starts; transitions by
    // byte class, since most bytes act alike in a pattern.
    std::vector<std::uint8_t> byte_class;  // by byte
    std::size_t class_count = 0;
    std::vector<std::uint16_t> transitions;  // [state * class_count + class]
    std::vector<std::uint8_t> accepting;
  };

  ComponentMatcher() = default;
  Shape shape_ = Shape::Anything;
  std::string exact_;
  std::unique_ptr<Tables> tables_;  // for Deterministic and Automaton only
};

}  // namespace vessel::url::pattern
