/*
 * Turns a JSON text into a nlohmann::json value, or into an error text when the input is malformed
 * or nested too deep. Parser moves one pointer through the text, and its methods share that
 * pointer, so each must leave it just past what it accepted. Open containers wait on an explicit
 * stack instead of in recursive calls, so depth in the input costs heap rather than call stack.
 * Strings are scanned in blocks, checked as UTF-8 and copied run by run; numbers stay exact 64-bit
 * integers where they fit and become doubles otherwise. The first refusal ends the parse, and no
 * partial value is returned.
 */
#include "json_body.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <locale.h>

namespace vessel {
namespace {

using Json = nlohmann::json;

// JSON allows just these four as space. The C library's isspace would also take vertical tab and
// form feed, and depends on the locale.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The first byte in [at, end) that ends a run of plain string bytes: '"',
// '\\', a control byte or a non-ASCII byte (which needs its sequence checked).
const char* find_string_stop(const char* at, const char* end) {
  using Block = signed char __attribute__((vector_size(16)));
  // Four blocks at a time while the run is long (base64 strings in chunk
  // calls), then one: a byte stops the run when it is '"' or '\\', or, read
  // as signed, below 0x20 (which takes in the non-ASCII bytes). The exact
  // byte is then found one by one.
  constexpr std::size_t kStep = 4 * sizeof(Block);
  // A vector comparison sets every bit of a lane that matches and clears the others, so the result
  // is all zero exactly when no byte of the block stops the run. The memcpy makes the load valid
  // at an unaligned address.
  auto stops = [](const char* from) {
    Block block;
    std::memcpy(&block, from, sizeof block);
    return (block == '"') | (block == '\\') | (block < 0x20);
  };
  auto is_zero = [](const Block& block) {
    std::uint64_t halves[2];
    std::memcpy(halves, &block, sizeof halves);
    return (halves[0] | halves[1]) == 0;
  };
  // The remaining length is checked before the blocks are loaded, so no load reads past `end`. The
  // loop does not step over a group of 64 bytes that holds a stop; the loops below narrow it down.
  while (static_cast<std::size_t>(end - at) >= kStep &&
         is_zero(stops(at) | stops(at + 16) | stops(at + 32) | stops(at + 48))) {
    at += kStep;
  }
  while (static_cast<std::size_t>(end - at) >= sizeof(Block) && is_zero(stops(at))) {
    at += sizeof(Block);
  }
  // Reached with fewer than 16 bytes left or with a stop in the next 16, so this loop runs at most
  // 16 times.
  for (; at != end; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return at;
  }
  return end;
}

// The length of the well-formed UTF-8 sequence at `at` (its lead byte is
// non-ASCII), or 0 when it is not one: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
std::size_t utf8_sequence_length(const char* at, const char* end) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(at[i]); };
  const auto lead = byte(0);
  std::size_t length;
  // The range allowed for the second byte. A few lead bytes narrow it, and this is what shuts out
  // the bad forms: after E0 it starts at A0 (below is overlong), after ED it ends at 9F (above are
  // surrogates), after F0 it starts at 90 (overlong), and after F4 it ends at 8F (beyond
  // U+10FFFF).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before its later bytes are read.
  if (static_cast<std::size_t>(end - at) < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Expects a code point that is no surrogate and at most 10FFFF, which unicode_escape ensures. For
// example, 20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Numbers with a fraction or exponent are read as C reads them, whatever
// locale the desktop set for the process.
double read_double(const char* begin, const char* end) {
  // Made once, on first use, and kept for the life of the process, since creating a locale for
  // each number would be costly.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string token(begin, end);  // strtod needs its terminating NUL
  return strtod_l(token.c_str(), nullptr, c_locale);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // Alternates between reading one value and closing whatever that value completes. For `[1,[2]]`:
  // the outer array opens, 1 is appended and the comma asks for another value; the inner array
  // opens, 2 is appended, and its `]` makes the inner array the finished value, which the next
  // pass appends to the outer one. When the stack is empty, the finished value is the document.
  std::expected<Json, std::string> document() {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(at_, end_ - at_).starts_with(kByteOrderMark)) {
      at_ += kByteOrderMark.size();
    }
    Json value;
    for (;;) {
      const Step step = value_or_open(value);
      if (step == Step::kTooDeep) return std::unexpected(std::string(kTooDeep));
      if (step == Step::kRefused) return not_json();
      if (step == Step::kOpened) continue;
      // Hand the finished value to the containers it ends, innermost first.
      for (;;) {
        if (stack_.empty()) {
          skip_space();
          if (at_ != end_ && *at_ != '\0') return not_json();
          return value;
        }
        Frame& top = stack_.back();
        if (top.container.is_array()) {
          top.container.get_ref<Json::array_t&>().push_back(std::move(value));
        } else {
          // A repeated member name overwrites the earlier value, so the last one wins.
          top.container.get_ref<Json::object_t&>().insert_or_assign(std::move(top.key),
                                                                    std::move(value));
        }
        skip_space();
        if (at_ == end_) return not_json();
        const bool is_array = top.container.is_array();
        if (*at_ == ',') {
          ++at_;
          // After a comma an object must have another key, so `{"a":1,}` is refused here. In
          // `[1,]` the next value_or_open meets the `]` and refuses it. The key was moved from
          // above; string() clears it before filling it again.
          if (!is_array && !member_key(top.key)) return not_json();
          break;
        }
        if (*at_ != (is_array ? ']' : '}')) return not_json();
        ++at_;
        // The container has to be moved out before pop_back destroys its frame, which `top` refers
        // to.
        value = std::move(top.container);
        stack_.pop_back();
      }
    }
  }

 private:
  enum class Step { kRefused, kTooDeep, kValue, kOpened };

  static std::unexpected<std::string> not_json() { return std::unexpected(std::string(kNotJson)); }

  // A container still being filled. It is owned here and is moved into its parent only once its
  // closing bracket is read.
  struct Frame {
    Json container;
    std::string key;  // the member whose value comes next, in an object
  };

  void skip_space() {
    while (at_ != end_ && is_space(*at_)) ++at_;
  }

  // Reads a whole scalar or empty container into `value`, or opens a
  // container whose elements follow.
  Step value_or_open(Json& value) {
    skip_space();
    if (at_ == end_) return Step::kRefused;
    switch (*at_) {
      case '{':
        // Checked before looking for the closing bracket, so an empty container counts towards the
        // depth as well.
        if (stack_.size() == kMaxJsonDepth) return Step::kTooDeep;
        ++at_;
        skip_space();
        if (at_ != end_ && *at_ == '}') {
          ++at_;
          value = Json::object();
          return Step::kValue;
        }
        stack_.push_back({Json::object(), {}});
        // The first key is read straight into the new frame, so kOpened always means that a value
        // comes next, for objects as for arrays.
        return member_key(stack_.back().key) ? Step::kOpened : Step::kRefused;
      case '[':
        if (stack_.size() == kMaxJsonDepth) return Step::kTooDeep;
        ++at_;
        skip_space();
        if (at_ != end_ && *at_ == ']') {
          ++at_;
          value = Json::array();
          return Step::kValue;
        }
        stack_.push_back({Json::array(), {}});
        return Step::kOpened;
      case '"': {
        ++at_;
        std::string text;
        if (!string(text)) return Step::kRefused;
        value = Json(std::move(text));
        return Step::kValue;
      }
      case 't':
        value = true;
        return literal("true") ? Step::kValue : Step::kRefused;
      case 'f':
        value = false;
        return literal("false") ? Step::kValue : Step::kRefused;
      case 'n':
        value = nullptr;
        return literal("null") ? Step::kValue : Step::kRefused;
      default:
        // Also the way out for any stray character: number() refuses whatever does not start with
        // a digit or a minus sign.
        return number(value) ? Step::kValue : Step::kRefused;
    }
  }

  bool literal(std::string_view word) {
    if (!std::string_view(at_, end_ - at_).starts_with(word)) return false;
    at_ += word.size();
    return true;
  }

  // `"name" :`, with the space around it.
  bool member_key(std::string& key) {
    skip_space();
    if (at_ == end_ || *at_ != '"') return false;
    ++at_;
    if (!string(key)) return false;
    skip_space();
    if (at_ == end_ || *at_ != ':') return false;
    ++at_;
    return true;
  }

  // The rest of a string after its opening quote.
  bool string(std::string& out) {
    out.clear();
    for (;;) {
      // Start of the stretch that can be copied unchanged. Valid non-ASCII sequences extend it, so
      // the text is appended in one piece up to the next quote, backslash or control byte.
      const char* run = at_;
      for (;;) {
        at_ = find_string_stop(at_, end_);
        if (at_ == end_) return false;
        if (static_cast<unsigned char>(*at_) < 0x80) break;
        const std::size_t length = utf8_sequence_length(at_, end_);
        if (length == 0) return false;
        at_ += length;
      }
      out.append(run, at_);
      if (*at_ == '"') {
        ++at_;
        return true;
      }
      // A raw control byte ends up here and is refused; JSON wants it escaped.
      if (*at_ != '\\' || !escape(out)) return false;
    }
  }

  bool escape(std::string& out) {
    ++at_;
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return unicode_escape(out);
      default:
        return false;
    }
  }

  // After "\u": one code point, a surrogate pair taking two escapes. A
  // surrogate on its own is refused.
  bool unicode_escape(std::string& out) {
    std::uint32_t code_point;
    if (!hex4(code_point)) return false;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) return false;
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      std::uint32_t low;
      if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries 10 bits. For D83D DE00: 3D shifted left by 10 is F400, plus 200, plus
      // 10000, gives 1F600.
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code_point);
    return true;
  }

  bool hex4(std::uint32_t& out) {
    if (end_ - at_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      std::uint32_t digit;
      if (is_digit(c)) {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return false;
      }
      out = out * 16 + digit;
    }
    return true;
  }

  void skip_digits() {
    while (at_ != end_ && is_digit(*at_)) ++at_;
  }

  bool number(Json& value) {
    const char* begin = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !is_digit(*at_)) return false;
    // A leading zero stands alone. Of `01` only the 0 is taken, and the caller then refuses the 1,
    // as it is neither a separator nor an end.
    if (*at_++ != '0') skip_digits();
    const char* integer_end = at_;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      skip_digits();
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      skip_digits();
    }
    // Tried only when there was no fraction or exponent, so `1.0` stays a double. An integer too
    // large for 64 bits falls through and is read as a double, which may round it.
    if (at_ == integer_end && integer(begin + negative, integer_end, negative, value)) return true;
    const double number = read_double(begin, at_);
    // JSON has no infinity, so a number too large for a double, such as `1e999`, is refused.
    if (std::isinf(number)) return false;
    value = number;
    return true;
  }

  // An integer that fits: uint64 without a sign, int64 with one.
  static bool integer(const char* digits, const char* end, bool negative, Json& value) {
    std::uint64_t magnitude = 0;
    for (const char* at = digits; at != end; ++at) {
      const std::uint64_t digit = *at - '0';
      // Tests for overflow before multiplying. 18446744073709551615 just passes at its last digit;
      // with a final 6 the limit drops to 1844674407370955160, one below the magnitude so far, and
      // the number is left to read_double.
      if (magnitude > (UINT64_MAX - digit) / 10) return false;
      magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
      value = magnitude;
      return true;
    }
    constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
    if (magnitude > kMostNegative) return false;
    // Negating after taking 1 away keeps each step within int64: for 2^63 it computes -(2^63 - 1)
    // - 1, the lowest int64. Zero is handled apart because magnitude - 1 would wrap around.
    value = magnitude == 0 ? std::int64_t{0} : -static_cast<std::int64_t>(magnitude - 1) - 1;
    return true;
  }

  const char* at_;
  const char* end_;
  std::vector<Frame> stack_;
};

}  // namespace

// An empty or all-space text is refused, so a caller that takes empty to mean no arguments must
// test for it first, as json_arguments does. The result owns its strings and does not point into
// `text`.
std::expected<nlohmann::json, std::string> parse_json_body(std::string_view text) {
  return Parser(text).document();
}

}  // namespace vessel
