#include "talvo_text/text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace talvo::text {
namespace {

// ICU measures text in int32_t: longer input is refused rather than wrapped.
constexpr std::size_t kLengthMax = std::numeric_limits<int32_t>::max();

// The code point at i, advancing i past it; negative for an ill-formed sequence.
UChar32 next_code_point(std::string_view text, int32_t& i) {
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  return c;
}

// The same at any offset: a sequence is at most 4 bytes long, so ICU sees
// only those that follow `at`.
UChar32 next_code_point(std::string_view text, std::size_t& at) {
  int32_t i = 0;
  const UChar32 c = next_code_point(text.substr(at, 4), i);
  at += static_cast<std::size_t>(i);
  return c;
}

UChar32 previous_code_point(std::string_view text, int32_t& i) {
  UChar32 c;
  U8_PREV(text.data(), 0, i, c);
  return c;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  if (bytes.size() > kLengthMax) return false;
  const auto size = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < size;) {
    // ASCII, the most of most texts, is passed eight bytes at a time.
    if (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (next_code_point(bytes, i) < 0) return false;
  }
  return true;
}

std::optional<std::string_view> trim_white_space(std::string_view bytes) {
  if (!is_utf8(bytes)) return std::nullopt;
  int32_t begin = 0;
  while (begin < static_cast<int32_t>(bytes.size())) {
    int32_t next = begin;
    if (!u_isUWhiteSpace(next_code_point(bytes, next))) break;
    begin = next;
  }
  int32_t end = static_cast<int32_t>(bytes.size());
  while (end > begin) {
    int32_t previous = end;
    if (!u_isUWhiteSpace(previous_code_point(bytes, previous))) break;
    end = previous;
  }
  return bytes.substr(begin, end - begin);
}

std::string to_lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                                 &ucasemap_close);
  if (U_FAILURE(status) || text.size() > kLengthMax) return std::string(text);
  const auto length = static_cast<int32_t>(text.size());
  std::string lowered(text.size(), '\0');
  int32_t needed =
      ucasemap_utf8ToLower(map.get(), lowered.data(), length, text.data(), length, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    lowered.resize(needed);
    needed = ucasemap_utf8ToLower(map.get(), lowered.data(), needed, text.data(), length, &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  lowered.resize(needed);
  return lowered;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    if (next_code_point(bytes, i) < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

std::string os_error_text(int error_number) {
  std::array<char, 256> buffer{};
  // The GNU strerror_r returns the text, which may live outside the buffer.
  const char* message = strerror_r(error_number, buffer.data(), buffer.size());
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace talvo::text
