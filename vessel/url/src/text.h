// Code point classes, percent-encoding and UTF-8 decoding of the URL Standard,
// on bytes: every code point above U+007E is percent-encoded by every set, so
// a UTF-8 byte string can be handled one byte at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vessel/url.h"

namespace vessel::url {

constexpr bool is_ascii_alpha(int c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alphanumeric(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
}
// The eight bytes of `word` with their ASCII upper-case letters lowercased,
// all at once: each byte's top bit is set from 'A' on and again past 'Z'
// (the sums stay within each byte).
constexpr std::uint64_t ascii_lower_word(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const std::uint64_t low_bits = word & (0x7F * kOnes);
  const std::uint64_t from_a = low_bits + (0x80 - 'A') * kOnes;
  const std::uint64_t past_z = low_bits + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = (from_a ^ past_z) & ~word & (0x80 * kOnes);
  return word | upper >> 2;
}
// Checked for every byte, in every place of a word at once.
static_assert([] {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  for (int c = 0; c < 256; ++c) {
    const auto lower = static_cast<unsigned char>(ascii_lower(static_cast<char>(c)));
    if (ascii_lower_word(static_cast<std::uint64_t>(c) * kOnes) != lower * kOnes) return false;
  }
  return true;
}());
constexpr bool is_c0_control_or_space(unsigned char c) {
  return c <= 0x20;
}
constexpr bool is_tab_or_newline(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

// One bit per set for each byte: bit n is set when the byte is in the set
// numbered n in EncodeSet. Bytes above U+007E are in every set.
constexpr std::array<std::uint8_t, 256> make_set_table() {
  std::array<std::uint8_t, 256> table{};
  // Each set is the set it builds on plus a few code points.
  auto define = [&table](EncodeSet set, EncodeSet base, std::string_view more) {
    const auto bit = static_cast<std::uint8_t>(1 << static_cast<int>(set));
    const int base_bit = static_cast<int>(base);
    for (auto& entry : table) {
      if (entry >> base_bit & 1) entry |= bit;
    }
    for (const char c : more) table[static_cast<unsigned char>(c)] |= bit;
  };
  for (int c = 0; c < 0x20; ++c) table[c] = 1;  // C0 control set
  for (int c = 0x7F; c < 0x100; ++c) table[c] = 0xFF;
  define(EncodeSet::Fragment, EncodeSet::C0Control, " \"<>`");
  define(EncodeSet::Query, EncodeSet::C0Control, " \"#<>");
  define(EncodeSet::SpecialQuery, EncodeSet::Query, "'");
  define(EncodeSet::Path, EncodeSet::Query, "?^`{}");
  define(EncodeSet::Userinfo, EncodeSet::Path, "/:;=@[\\]^|");
  define(EncodeSet::Component, EncodeSet::Userinfo, "$%&+,");
  define(EncodeSet::FormUrlencoded, EncodeSet::Component, "!'()~");
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeSetTable = make_set_table();

// Whether byte `c` is in `set`.
constexpr bool in_encode_set(unsigned char c, EncodeSet set) {
  return (kEncodeSetTable[c] >> static_cast<int>(set) & 1) != 0;
}

// Appends byte `c` to `out`, percent-encoded when it is in `set`.
inline void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
  out.append(encoded, 3);
}

// The first bytes of `text` (up to eight) as one word, byte i in bits 8i to
// 8i + 7 and the others zero: a scheme or prefix compared in one go.
constexpr std::uint64_t word_of(std::string_view text) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return word;
}

// Sixteen bytes in one vector register, for scans over a whole input.
using Block = unsigned char __attribute__((vector_size(16)));
inline constexpr std::size_t kBlockSize = sizeof(Block);

inline Block load_block(const char* bytes) {
  Block block;
  std::memcpy(&block, bytes, kBlockSize);
  return block;
}
inline bool is_zero(const Block& block) {
  std::uint64_t halves[2];
  std::memcpy(halves, &block, kBlockSize);
  return (halves[0] | halves[1]) == 0;
}
inline bool has_non_ascii(const Block& block) {
  return !is_zero(block & 0x80);
}
// The index of the first byte of `mask` that is not zero (kBlockSize for none).
inline std::size_t first_nonzero_byte(const Block& mask) {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, kBlockSize);
  if (halves[0] != 0) return static_cast<std::size_t>(std::countr_zero(halves[0])) / 8;
  if (halves[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
  return kBlockSize;
}
// How many bytes the block starts with that are ASCII (kBlockSize for all).
inline std::size_t ascii_prefix(const Block& block) {
  return first_nonzero_byte(block & 0x80);
}
inline constexpr Block kByteIndexes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Sixteen bytes of `input` (which is at least that long) that hold the byte at
// `from`: the block there or, near the end, the input's last block, whose
// first `skip` bytes come before `from`.
struct BlockAt {
  Block bytes;
  std::size_t start;  // where the block starts in the input
  Block wanted;       // 0xFF for each byte from `from` on, 0 for those before it
};
inline BlockAt block_at(std::string_view input, std::size_t from) {
  if (from + kBlockSize <= input.size()) {
    return {load_block(input.data() + from), from, Block{} == 0};
  }
  const std::size_t start = input.size() - kBlockSize;
  return {load_block(input.data() + start), start,
          Block(kByteIndexes >= static_cast<unsigned char>(from - start))};
}

// Percent-decodes `input` into `out`: each '%' with two hex digits becomes that byte.
void percent_decode_into(std::string_view input, std::string& out);

// A Windows drive letter: an ASCII alpha followed by ':' or '|' (normalized: ':').
constexpr bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}
// A string starts with a Windows drive letter when its first two code points
// are one and it ends there or goes on with '/', '\', '?' or '#'.
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
  return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

}  // namespace vessel::url
