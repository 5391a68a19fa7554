#include "host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string>

#include <talvo_text/text.h>

#include "text.h"

namespace vessel::url {
namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// What the one-pass copy of a domain makes of each byte.
enum DomainByte : std::uint8_t {
  kPlainDomainByte = 0,
  kForbiddenDomainByte = 1,
  kNeedsFullPath = 2,  // '%' is decoded and non-ASCII mapped before anything is checked
};

constexpr std::array<std::uint8_t, 256> make_domain_byte_table() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    table[c] = c == '%' || c >= 0x80                  ? kNeedsFullPath
               : is_forbidden_domain_code_point(byte) ? kForbiddenDomainByte
                                                      : kPlainDomainByte;
  }
  return table;
}

constexpr std::array<char, 256> make_lower_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = ascii_lower(static_cast<char>(c));
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kDomainBytes = make_domain_byte_table();
inline constexpr std::array<char, 256> kLower = make_lower_table();

// The IPv4 number parser: a number and whether it was written in a form
// that is a validation error (hex, octal).
struct Ipv4Number {
  std::uint64_t value;
  bool validation_error;
};

std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 2. Let validationError be false. 3. Let R be 10.
  bool validation_error = false;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    // 4. "0x" or "0X": validation error, remove them, R = 16.
    validation_error = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // 5. A leading "0": validation error, remove it, R = 8.
    validation_error = true;
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. If input is the empty string, then return (0, true).
  if (input.empty()) return Ipv4Number{0, true};
  // 7. If input contains a code point that is not a radix-R digit, then return failure.
  // 8. Let output be the mathematical integer value that is represented by input
  //    in radix-R notation. Values beyond 2^32 all fail later, so they saturate.
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;
  std::uint64_t output = 0;
  for (const char c : input) {
    int digit;
    if (is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    output = std::min(output * radix + digit, kSaturated);
  }
  // 9. Return (output, validationError).
  return Ipv4Number{output, validation_error};
}

// The ends in a number checker.
bool ends_in_a_number(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  // 2. If the last item in parts is the empty string: if parts's size is 1,
  //    return false; otherwise remove the last item.
  if (input.ends_with('.')) {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  // 3. Let last be the last item in parts.
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Steps 4 and 5 both need last to start with an ASCII digit (as "0x"
  // does), which the last label of most domains does not.
  if (last.empty() || !is_ascii_digit(last[0])) return false;
  // 4. If last is non-empty and contains only ASCII digits, then return true.
  if (std::all_of(last.begin(), last.end(), [](char c) { return is_ascii_digit(c); })) {
    return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, then return true.
  // 6. Return false.
  return parse_ipv4_number(last).has_value();
}

// The IPv4 parser.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  // 2. If the last item in parts is the empty string: validation error; if
  //    parts's size is greater than 1, remove the last item.
  if (input.ends_with('.') && input.size() > 1) input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part = input.substr(start, dot - start);
    // 3. If parts's size is greater than 4, return failure.
    if (count == 4) return std::nullopt;
    // 5. For each part: parse it as an IPv4 number; failure fails the whole.
    const auto result = parse_ipv4_number(part);
    if (!result) return std::nullopt;
    numbers[count++] = result->value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 7. If any but the last item in numbers is greater than 255, return failure.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. If the last item in numbers is at least 256^(5 - numbers's size), return failure.
  const std::uint64_t last = numbers[count - 1];
  if (last >= std::uint64_t{1} << (8 * (5 - count))) return std::nullopt;
  // 9. Let ipv4 be the last item in numbers. 10. Remove the last item.
  std::uint64_t ipv4 = last;
  // 11. For each n in numbers, add n * 256^(3 - counter) to ipv4.
  for (std::size_t counter = 0; counter + 1 < count; ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  // 12. Return ipv4.
  return static_cast<std::uint32_t>(ipv4);
}

// The IPv4 serializer: four decimal numbers joined by '.'.
void serialize_ipv4(std::uint32_t address, std::string& out) {
  out.reserve(out.size() + 15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned number = (address >> shift) & 0xFF;
    if (number >= 100) out += static_cast<char>('0' + number / 100);
    if (number >= 10) out += static_cast<char>('0' + number / 10 % 10);
    out += static_cast<char>('0' + number % 10);
    if (shift > 0) out += '.';
  }
}

// Whether `domain` is four decimal numbers up to 255 without leading zeros,
// joined by '.': the IPv4 serialisation of itself, which most IPv4 hosts are.
bool is_serialized_ipv4(std::string_view domain) {
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i == domain.size() || domain[i] != '.') return false;
      ++i;
    }
    const std::size_t start = i;
    unsigned value = 0;
    while (i < domain.size() && i - start < 3 && is_ascii_digit(domain[i])) {
      value = value * 10 + static_cast<unsigned>(domain[i] - '0');
      ++i;
    }
    const std::size_t length = i - start;
    if (length == 0 || value > 255 || (length > 1 && domain[start] == '0')) return false;
  }
  return i == domain.size();
}

// The IPv6 parser.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  // 1. Let address be a new IPv6 address whose pieces are all 0.
  Ipv6Address address{};
  // 2. Let pieceIndex be 0. 3. Let compress be null. 4. Let pointer point at input's start.
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  auto c = [&] { return pointer < input.size() ? static_cast<int>(input[pointer]) : -1; };
  constexpr int kEof = -1;
  // 5. If c is U+003A (:): remaining must start with ':'; skip both, compress here.
  if (c() == ':') {
    if (input.substr(1, 1) != ":") return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. While c is not the EOF code point:
  while (c() != kEof) {
    // 1. If pieceIndex is 8, return failure.
    if (piece_index == 8) return std::nullopt;
    // 2. If c is U+003A (:): a second compress fails; otherwise compress here.
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 3. Let value and length be 0.
    std::uint32_t value = 0;
    std::size_t length = 0;
    // 4. While length is less than 4 and c is an ASCII hex digit: add it to value.
    while (length < 4 && is_ascii_hex_digit(c())) {
      const int digit = is_ascii_digit(c()) ? c() - '0' : (c() | 0x20) - 'a' + 10;
      value = value * 0x10 + digit;
      ++pointer;
      ++length;
    }
    // 5. If c is U+002E (.): an IPv4 address ends the address.
    if (c() == '.') {
      // 1. If length is 0, return failure. 2. Decrease pointer by length.
      if (length == 0) return std::nullopt;
      pointer -= length;
      // 3. If pieceIndex is greater than 6, return failure.
      if (piece_index > 6) return std::nullopt;
      // 4. Let numbersSeen be 0.
      int numbers_seen = 0;
      // 5. While c is not the EOF code point:
      while (c() != kEof) {
        // 1. Let ipv4Piece be null.
        std::optional<std::uint32_t> ipv4_piece;
        // 2. After the first number, a '.' must follow, at most three times.
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        // 3. If c is not an ASCII digit, return failure.
        if (!is_ascii_digit(c())) return std::nullopt;
        // 4. While c is an ASCII digit: no leading zero, at most 255.
        while (is_ascii_digit(c())) {
          const std::uint32_t number = c() - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // 5. Set address[pieceIndex] to address[pieceIndex] * 0x100 + ipv4Piece.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        // 6. Increase numbersSeen by 1. 7. If numbersSeen is 2 or 4, increase pieceIndex by 1.
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // 6. If numbersSeen is not 4, return failure. 7. Break.
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (c() == ':') {
      // 6. Otherwise, if c is U+003A (:): increase pointer; EOF after it fails.
      ++pointer;
      if (c() == kEof) return std::nullopt;
    } else if (c() != kEof) {
      // 7. Otherwise, if c is not the EOF code point, return failure.
      return std::nullopt;
    }
    // 8. Set address[pieceIndex] to value. 9. Increase pieceIndex by 1.
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // 7. If compress is non-null: move the pieces after it to the end.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise, if compress is null and pieceIndex is not 8, return failure.
    return std::nullopt;
  }
  // 9. Return address.
  return address;
}

// The IPv6 serializer, with the brackets of the host serializer.
void serialize_ipv6(const Ipv6Address& address, std::string& out) {
  // 2. Let compress be the index of the first longest run of more than one 0 piece.
  std::optional<std::size_t> compress;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > longest) {
      longest = run;
      compress = i;
    }
    i += run > 0 ? run : 1;
  }
  // "[" and eight pieces of four digits with their ':', "]".
  char text[2 + 8 * 5];
  char* end = text;
  *end++ = '[';
  // 3-5. Write the pieces in lower-case hex, "::" in place of the compressed run.
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      if (i == 0) *end++ = ':';
      *end++ = ':';
      i += longest - 1;
      continue;
    }
    end = std::to_chars(end, end + 4, address[i], 16).ptr;
    if (i != 7) *end++ = ':';
  }
  *end++ = ']';
  out.append(text, end);
}

// The opaque-host parser.
bool parse_opaque_host(std::string_view input, std::string& out) {
  // 1. If input contains a forbidden host code point, return failure.
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return false;
  }
  // 2. (validation errors only)
  // 3. Return the result of running UTF-8 percent-encode on input using the C0
  //    control percent-encode set.
  for (const char c : input)
    append_encoded(out, static_cast<unsigned char>(c), EncodeSet::C0Control);
  return true;
}

const UIDNA* uts46() {
  // UTS #46 with the standard's flags: CheckBidi, CheckJoiners, nontransitional
  // processing; CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off (their
  // errors are masked below). ICU's UTS #46 object is immutable and thread-safe.
  static const UIDNA* const idna = [] {
    UErrorCode error = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                               UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                           &error);
  }();
  return idna;
}

// Most hosts are ASCII without '%': their domain is the input itself, and
// domain to ASCII only lowercases it. Appends it so to `out` in one pass with
// the forbidden code point check; nullopt when the input needs the full path
// (and `out` is as it was), otherwise whether the domain is valid.
std::optional<bool> append_plain_ascii_domain(std::string_view input, std::string& out) {
  const std::size_t start = out.size();
  std::uint8_t seen = kPlainDomainByte;
  const std::size_t size = start + input.size();
  // (The size given to the callback can be the capacity in this library.)
  out.resize_and_overwrite(size, [&](char* text, std::size_t) {
    char* to = text + start;
    for (const char c : input) {
      const auto byte = static_cast<unsigned char>(c);
      seen |= kDomainBytes[byte];
      *to++ = kLower[byte];
    }
    return size;
  });
  if (seen & kNeedsFullPath) {
    out.resize(start);
    return std::nullopt;
  }
  return seen == kPlainDomainByte;
}

// Writes `utf8`, valid UTF-8, to `out` as UTF-16 (at most utf8.size() code
// units) and returns the number of code units.
std::size_t utf8_to_utf16(std::string_view utf8, char16_t* out) {
  const char16_t* const start = out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = bytes + utf8.size();
  while (bytes < end) {
    const unsigned lead = *bytes;
    if (lead < 0x80) {
      *out++ = static_cast<char16_t>(lead);
      ++bytes;
      continue;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::uint32_t code_point = lead & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) code_point = code_point << 6 | (bytes[i] & 0x3Fu);
    bytes += length;
    if (code_point >= 0x10000) {
      *out++ = static_cast<char16_t>(0xD7C0 + (code_point >> 10));
      *out++ = static_cast<char16_t>(0xDC00 | (code_point & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(code_point);
    }
  }
  return static_cast<std::size_t>(out - start);
}

// Appends `utf16` to `out` as UTF-8, each unpaired surrogate as U+FFFD.
void append_utf16_as_utf8(std::u16string_view utf16, std::string& out) {
  const std::size_t start = out.size();
  // Three bytes at most for each code unit.
  out.resize_and_overwrite(start + 3 * utf16.size(), [&](char* text, std::size_t) {
    char* to = text + start;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
      std::uint32_t c = utf16[i];
      if (c < 0x80) {
        *to++ = static_cast<char>(c);
        continue;
      }
      if (c >= 0xD800 && c <= 0xDFFF) {
        const bool paired =
            c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
        c = paired ? 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00) : 0xFFFD;
      }
      if (c < 0x800) {
        *to++ = static_cast<char>(0xC0 | c >> 6);
      } else if (c < 0x10000) {
        *to++ = static_cast<char>(0xE0 | c >> 12);
        *to++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      } else {
        *to++ = static_cast<char>(0xF0 | c >> 18);
        *to++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *to++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      }
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return static_cast<std::size_t>(to - text);
  });
}

// UTF-16 text for ICU, on the stack up to a size that usual domains fit in.
class Utf16Buffer {
 public:
  explicit Utf16Buffer(std::size_t capacity) { reserve(capacity); }
  void reserve(std::size_t capacity) {
    if (capacity > stack_.size()) heap_.resize(capacity);
    capacity_ = std::max(capacity, stack_.size());
  }
  char16_t* data() { return capacity_ > stack_.size() ? heap_.data() : stack_.data(); }
  std::size_t capacity() const { return capacity_; }

 private:
  std::array<char16_t, 256> stack_;
  std::u16string heap_;
  std::size_t capacity_ = 0;
};

// Domain to ASCII, with beStrict false.
bool domain_to_ascii(std::string_view domain, std::string& out) {
  // 1. An ASCII domain is only ASCII-lowercased; any other is given to
  //    Unicode ToASCII.
  const bool ascii = std::all_of(domain.begin(), domain.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::size_t start = out.size();
  if (ascii) {
    out.append(domain);
    for (auto it = out.begin() + static_cast<std::ptrdiff_t>(start); it != out.end(); ++it) {
      *it = ascii_lower(*it);
    }
  } else {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > INT32_MAX / 4) return false;
    constexpr std::uint32_t kIgnored =
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // ICU's UTF-8 entry point converts to UTF-16 and back in heap buffers of
    // its own; the UTF-16 one works in these.
    Utf16Buffer source(domain.size());
    const auto source_length = static_cast<int32_t>(utf8_to_utf16(domain, source.data()));
    Utf16Buffer result(static_cast<std::size_t>(source_length));
    for (;;) {
      UErrorCode error = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length =
          uidna_nameToASCII(idna, source.data(), source_length, result.data(),
                            static_cast<int32_t>(result.capacity()), &info, &error);
      if (error == U_BUFFER_OVERFLOW_ERROR) {
        result.reserve(static_cast<std::size_t>(length));
        continue;
      }
      // 2. If result is a failure value, return failure.
      if (U_FAILURE(error) || (info.errors & ~kIgnored) != 0) return false;
      append_utf16_as_utf8(std::u16string_view(result.data(), static_cast<std::size_t>(length)),
                           out);
      break;
    }
  }
  // 3. If result is the empty string, return failure. 4. Return result.
  return out.size() > start;
}

}  // namespace

std::optional<HostKind> parse_host(std::string_view input, bool is_opaque, std::string& out) {
  // 1. If input starts with U+005B ([): it must end with U+005D (]); parse the
  //    rest as an IPv6 address.
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    serialize_ipv6(*address, out);
    return HostKind::Ipv6;
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque) {
    if (!parse_opaque_host(input, out)) return std::nullopt;
    return out.empty() ? HostKind::Empty : HostKind::Opaque;
  }
  // 3. Assert: input is not the empty string.
  const std::size_t start = out.size();
  if (const auto valid = append_plain_ascii_domain(input, out)) {
    // 4-7 for an ASCII input without '%'.
    if (!*valid) return std::nullopt;
  } else {
    // 4. Let domain be the result of running UTF-8 decode without BOM on the
    //    percent-decoding of input: input itself without '%' and when valid.
    thread_local std::string decoded;
    thread_local std::string domain_text;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos || !talvo::text::is_utf8(input)) {
      decoded.clear();
      percent_decode_into(input, decoded);
      domain = decoded;
      // Decoded bytes are most often UTF-8 already: then decoding is no copy.
      if (!talvo::text::is_utf8(decoded)) {
        domain_text = talvo::text::utf8_lossy(decoded);
        domain = domain_text;
      }
    }
    // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
    // 6. If asciiDomain is failure, then return failure.
    if (!domain_to_ascii(domain, out)) return std::nullopt;
    // 7. If asciiDomain contains a forbidden domain code point, return failure.
    for (const char c : std::string_view(out).substr(start)) {
      const auto byte = static_cast<unsigned char>(c);
      if (kDomainBytes[byte] == kForbiddenDomainByte || byte == '%') return std::nullopt;
    }
  }
  const std::string_view result = std::string_view(out).substr(start);
  // 8. If asciiDomain ends in a number, then return the result of IPv4 parsing
  //    asciiDomain (which, serialised, is asciiDomain itself when it is so already).
  if (is_serialized_ipv4(result)) return HostKind::Ipv4;
  if (ends_in_a_number(result)) {
    const auto address = parse_ipv4(result);
    if (!address) return std::nullopt;
    out.resize(start);
    serialize_ipv4(*address, out);
    return HostKind::Ipv4;
  }
  // 9. Return asciiDomain.
  return HostKind::Domain;
}

}  // namespace vessel::url
