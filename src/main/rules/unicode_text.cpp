/*
 * Validates, trims and lower-cases UTF-8 through ICU. The validator and the trimmer move by whole
 * code points, forwards or backwards, using two small helpers. Offsets are int32_t, as ICU takes
 * them, so a text's length must fit that type. A trimmed result is a view into the caller's text
 * and must not outlive it.
 */
#include "unicode_text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

namespace talvo::unicode_text {
namespace {

// The code point at [i, end) of `text`, advancing i; negative for a bad sequence.
UChar32 next_code_point(std::string_view text, int32_t& i) {
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  return c;
}

UChar32 previous_code_point(std::string_view text, int32_t& i) {
  UChar32 c;
  U8_PREV(text.data(), 0, i, c);
  return c;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    if (next_code_point(text, i) < 0) return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  int32_t begin = 0;
  while (begin < static_cast<int32_t>(text.size())) {
    int32_t next = begin;
    const UChar32 c = next_code_point(text, next);
    // A bad sequence ends the trimming and stays in the result.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = static_cast<int32_t>(text.size());
  while (end > begin) {
    int32_t previous = end;
    const UChar32 c = previous_code_point(text, previous);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

std::string to_lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                                 &ucasemap_close);
  if (U_FAILURE(status)) return std::string(text);
  const auto length = static_cast<int32_t>(text.size());
  std::string lowered(text.size(), '\0');
  int32_t needed =
      ucasemap_utf8ToLower(map.get(), lowered.data(), length, text.data(), length, &status);
  // Lower-casing can lengthen text: U+0130 goes from two bytes to three. The first call then
  // reports the size needed, and the status must be reset because ICU functions do nothing when
  // handed a failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    lowered.resize(needed);
    needed = ucasemap_utf8ToLower(map.get(), lowered.data(), needed, text.data(), length, &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  // The result can also be shorter, as when the three-byte Kelvin sign becomes "k"; this cuts off
  // the unused zero bytes.
  lowered.resize(needed);
  return lowered;
}

}  // namespace talvo::unicode_text
