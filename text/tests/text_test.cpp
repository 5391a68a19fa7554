/*
 * Tests the text helpers with inputs picked for the edges of UTF-8: overlong, surrogate, cut-short
 * and out-of-range sequences, sizes around the int32_t limit, and case mappings that change
 * length. The helpers fail in different ways: is_utf8 answers false, trim_white_space gives no
 * value, and utf8_lossy puts U+FFFD in place of what it cannot read.
 */
#include "talvo_text/text.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace talvo::text {
namespace {

TEST(Text, Utf8Validity) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"تالوو", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"a\xE2\x82", false},         // cut short
      {std::string("a\0b", 3), true},
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(is_utf8(bytes), valid) << bytes;
}

// ASCII is passed in words: a sequence is judged wherever it falls in one.
TEST(Text, Utf8ValidityAtEveryOffsetOfLongerText) {
  const std::pair<std::string, bool> sequences[] = {
      {"\xC3\xA9", true},      {"\xF0\x9F\x98\x80", true}, {"\xC0\xAF", false},
      {"\xED\xA0\x80", false}, {"\xE2\x82", false},        {"\x80", false},
  };
  for (const auto& [sequence, valid] : sequences) {
    // 24 letters make three eight-byte words. With at = 7, the first word holds a high bit, so
    // is_utf8 goes byte by byte to 7, decodes there and, after a two-byte sequence, takes up words
    // again at 9.
    for (std::size_t at = 0; at <= 24; ++at) {
      std::string text(24, 'a');
      text.insert(at, sequence);
      EXPECT_EQ(is_utf8(text), valid) << at;
      // Cutting the text right after the sequence leaves nothing behind it to read, so E2 82 meets
      // the end instead of a letter.
      EXPECT_EQ(is_utf8(text.substr(0, at + sequence.size())), valid) << at;
    }
  }
}

// Zero bytes that cost no memory: every page reads as the kernel's zero page.
class ZeroBytes {
 public:
  explicit ZeroBytes(std::size_t size)
      : size_(size),
        data_(
            ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~ZeroBytes() {
    if (data_ != MAP_FAILED) ::munmap(data_, size_);
  }
  // A copy would unmap the same range a second time.
  ZeroBytes(const ZeroBytes&) = delete;
  ZeroBytes& operator=(const ZeroBytes&) = delete;

  bool mapped() const { return data_ != MAP_FAILED; }
  std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

 private:
  std::size_t size_;
  void* data_;
};

TEST(Text, InputOf2GiBOrMoreIsNoText) {
  constexpr std::size_t kLargest = std::numeric_limits<int32_t>::max();
  const std::pair<std::size_t, bool> cases[] = {
      {kLargest, true},
      {kLargest + 1, false},
      {(std::size_t{1} << 32) + 1, false},  // would read as one byte if cut to 32 bits
  };
  for (const auto& [size, text] : cases) {
    const ZeroBytes bytes(size);
    // Stops here on failure, since view() would then point at MAP_FAILED.
    ASSERT_TRUE(bytes.mapped()) << size;
    EXPECT_EQ(is_utf8(bytes.view()), text) << size;
    if (!text) {
      EXPECT_EQ(trim_white_space(bytes.view()), std::nullopt) << size;
    }
  }
}

TEST(Text, TrimsTheWhiteSpaceProperty) {
  EXPECT_EQ(trim_white_space(" \t\n x y \r"), "x y");
  EXPECT_EQ(trim_white_space("\u3000\u00A0\u2028fa\u0085\u202F"), "fa");
  EXPECT_EQ(trim_white_space("\u200Bx\u200B"),
            "\u200Bx\u200B");  // zero-width space is not white space
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space(" \xFF "), std::nullopt);
}

TEST(Text, LowerCasesFully) {
  EXPECT_EQ(to_lower("FA"), "fa");
  // İ takes two bytes and its lower case three, so the first ICU call in to_lower overflows and a
  // second runs with the larger size.
  EXPECT_EQ(to_lower("İ"), "i\u0307");  // full mapping, not one-to-one
  EXPECT_EQ(to_lower("ΣΑ"), "σα");
  EXPECT_EQ(ascii_lower("FA_IR.İ"), "fa_ir.İ");
}

TEST(Text, LossyConversion) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\uFFFDb");
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\uFFFD");  // one replacement for a cut-short sequence
  // C3 wants a continuation byte; 28 is none, so C3 alone is replaced and the parenthesis stays.
  EXPECT_EQ(utf8_lossy("/tmp/\xC3\x28"), "/tmp/\uFFFD(");
}

TEST(Text, SystemErrorText) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace talvo::text
