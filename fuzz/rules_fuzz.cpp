// The quoted literal of any bytes is one JavaScript string literal with no raw
// quote, line break or control character, and its escapes read back to the
// text (bytes that are not UTF-8 as U+FFFD). The locale rules take any values.
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <talvo_rules/init_script.h>
#include <talvo_rules/locale.h>

#include <talvo_text/text.h>

namespace {

void append_utf8(std::string& out, UChar32 c) {
  char bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);
  out.append(bytes, length);
}

// The text with every ill-formed sequence as U+FFFD.
std::string well_formed(std::string_view text) {
  std::string out;
  const auto size = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    append_utf8(out, c < 0 ? 0xfffd : c);
  }
  return out;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a literal by the escapes of a JavaScript string literal; none when it is not one.
std::optional<std::string> read_literal(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
  if (literal.find("\u2028") != std::string_view::npos) return std::nullopt;
  if (literal.find("\u2029") != std::string_view::npos) return std::nullopt;
  const std::size_t end = literal.size() - 1;
  std::string out;
  for (std::size_t i = 1; i < end; ++i) {
    const char c = literal[i];
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= end) return std::nullopt;
    switch (literal[i]) {
      case '\\':
      case '"':
        out += literal[i];
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        if (i + 1 < end && is_digit(literal[i + 1])) return std::nullopt;
        out += '\0';
        break;
      case 'u': {
        if (++i >= end || literal[i] != '{') return std::nullopt;
        UChar32 c32 = 0;
        std::size_t digits = 0;
        for (++i; i < end && literal[i] != '}'; ++i, ++digits) {
          const char h = literal[i];
          const int value = is_digit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : -1;
          if (value < 0 || digits >= 6) return std::nullopt;
          c32 = c32 * 16 + value;
        }
        if (i >= end || digits == 0 || c32 > 0x10ffff) return std::nullopt;
        append_utf8(out, c32);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// `trimmed` lies within `text` and starts and ends with no white space.
void check_trim(std::string_view text) {
  const auto trimmed = talvo::text::trim_white_space(text);
  if (!trimmed) return;
  if (trimmed->data() < text.data() ||
      trimmed->data() + trimmed->size() > text.data() + text.size()) {
    __builtin_trap();
  }
  if (*trimmed != talvo::text::trim_white_space(*trimmed)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read =
      read_literal(talvo::text::quoted_literal(text, talvo::text::LiteralFor::JavaScript));
  if (!read || *read != well_formed(text)) __builtin_trap();

  check_trim(text);
  (void)talvo::is_persian_locale(text);
  // The input's NUL bytes split it into LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
  std::optional<std::string> values[4];
  std::string_view rest = text;
  for (auto& value : values) {
    if (rest.empty()) break;
    const std::size_t cut = rest.find('\0');
    value = std::string(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  const talvo::LocaleEnv env{values[0], values[1], values[2], values[3]};
  (void)talvo::product_title(env);
  (void)talvo::boot_language(env);
  return 0;
}
