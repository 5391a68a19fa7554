/*
 * Turns text into a double-quoted literal, one code point at a time. Ill-formed bytes are settled
 * first, then the characters with a named escape, then those that need a hex escape; whatever is
 * left is copied as its original bytes.
 */
#include "talvo_text/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>

namespace talvo::text {
namespace {

// Not printable: control, format, private use, unassigned and the separators,
// the ASCII space aside.
bool is_printable(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_brace_escape(std::string& out, UChar32 c) {
  // Eight digits are enough: the highest code point, 10ffff, takes six.
  char hex[8];
  const auto end = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(c), 16).ptr;
  out += "\\u{";
  out.append(hex, end);
  out += '}';
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string quoted_literal(std::string_view text, LiteralFor use) {
  std::string out = "\"";
  const auto size = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < size;) {
    const int32_t start = i;
    UChar32 c;
    // Moves i past the sequence and makes c negative when it is ill-formed, so start and i bound
    // the bytes just read.
    U8_NEXT(text.data(), i, size, c);
    const std::string_view sequence = text.substr(start, i - start);
    if (c < 0) {
      out += use == LiteralFor::JavaScript ? std::string_view("\xEF\xBF\xBD") : sequence;
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case 0:
        // In JavaScript "\0" before a digit would read as a legacy octal escape.
        if (use == LiteralFor::JavaScript && i < size && is_ascii_digit(text[i])) {
          append_brace_escape(out, c);
        } else {
          out += "\\0";
        }
        continue;
      default:
        break;
    }
    // Combining marks count as printable above, so they need their own test: U+0301 would
    // otherwise attach to the character or quote before it.
    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || !is_printable(c)) {
      append_brace_escape(out, c);
    } else {
      out += sequence;
    }
  }
  out += '"';
  return out;
}

}  // namespace talvo::text
