/*
 * Checks quoted_literal against one shared table, first as text, then by running each literal in a
 * JavaScript engine and comparing the result with the expected value. The second check catches an
 * escape that looks right but means something else. The error-text form has cases of its own and
 * then reuses the table rows where both forms must agree, so a new row is tested in both forms
 * unless it holds a NUL or bytes that are not UTF-8.
 */
#include "talvo_text/text.h"

#include <gtest/gtest.h>

#include <string>

#include "js_context.h"

namespace talvo::text {
namespace {

using std::string_literals::operator""s;

// Text, its quoted literal, and the text the literal evaluates to.
struct LiteralCase {
  std::string text;
  std::string literal;
  // Differs from text just where text is not UTF-8: the three bytes ED A0 80 evaluate to three
  // U+FFFD.
  std::string value;
};

// The s suffix keeps a NUL inside the string, which a plain literal would end at. Split literals
// stop C++ from reading on: \0 before 7 would be one octal escape, and \xff before b one hex
// escape.
const LiteralCase kLiterals[] = {
    {"", R"("")", ""},
    {"plain text", R"("plain text")", "plain text"},
    {"say \"hi\"", R"("say \"hi\"")", "say \"hi\""},
    {"C:\\path\\", R"("C:\\path\\")", "C:\\path\\"},
    {"it's", R"("it's")", "it's"},
    {"\0"s, R"("\0")", "\0"s},
    {"\0"
     "7"s,
     R"("\u{0}7")",
     "\0"
     "7"s},
    {"a\0b"s, R"("a\0b")", "a\0b"s},
    {"\t\n\r", R"("\t\n\r")", "\t\n\r"},
    {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")", "\x01\x1b\x7f"},
    {"\u0085", R"("\u{85}")", "\u0085"},
    {"e\u0301", R"("e\u{301}")", "e\u0301"},
    {"\u0300", R"("\u{300}")", "\u0300"},
    {"\u09be", R"("\u{9be}")", "\u09be"},  // a spacing mark that extends graphemes
    {"a\u200bb", R"("a\u{200b}b")", "a\u200bb"},
    {"\ufeff", R"("\u{feff}")", "\ufeff"},
    {"\u00a0\u3000", R"("\u{a0}\u{3000}")", "\u00a0\u3000"},
    {"\u2028\u2029", R"("\u{2028}\u{2029}")", "\u2028\u2029"},
    {"\ue000", R"("\u{e000}")", "\ue000"},
    {"\U000f0000", R"("\u{f0000}")", "\U000f0000"},
    {"\u0378", R"("\u{378}")", "\u0378"},  // unassigned
    {"\U0010ffff", R"("\u{10ffff}")", "\U0010ffff"},
    {"\U0001f600 \U0001d11e", "\"\U0001f600 \U0001d11e\"", "\U0001f600 \U0001d11e"},
    {"تهویه و هوشمندسازیِ ساختمان", "\"تهویه و هوشمندسازی\\u{650} ساختمان\"",
     "تهویه و هوشمندسازیِ ساختمان"},
    {"می\u200cخواهم", "\"می\\u{200c}خواهم\"", "می\u200cخواهم"},
    {"\ufffd", "\"\ufffd\"", "\ufffd"},
    {"a\xff"
     "b",
     "\"a\ufffd"
     "b\"",
     "a\ufffd"
     "b"},  // not UTF-8
    {"\xed\xa0\x80", "\"\ufffd\ufffd\ufffd\"", "\ufffd\ufffd\ufffd"},
    {"https://app.talvo.io/x?a=\"1\"&b=\\</script>",
     R"("https://app.talvo.io/x?a=\"1\"&b=\\</script>")",
     "https://app.talvo.io/x?a=\"1\"&b=\\</script>"},
};

TEST(QuotedLiteral, WritesTheExactText) {
  for (const auto& [text, literal, value] : kLiterals) {
    SCOPED_TRACE(literal);
    EXPECT_EQ(quoted_literal(text, LiteralFor::JavaScript), literal);
  }
}

TEST(QuotedLiteral, EvaluatesBackToTheTextInJavaScript) {
  testing::JsContext js;
  for (const auto& [text, literal, value] : kLiterals) {
    SCOPED_TRACE(literal);
    EXPECT_EQ(js.evaluate(quoted_literal(text, LiteralFor::JavaScript)), value);
    EXPECT_EQ(js.evaluate("'use strict'; " + quoted_literal(text, LiteralFor::JavaScript)), value);
  }
}

// For error texts, what JavaScript needs aside: bytes that are not UTF-8 stay
// and a NUL is "\0" whatever follows; the rest is written the same.
TEST(QuotedLiteral, ForAnErrorTextKeepsTheBytesAndEveryNulByName) {
  const std::pair<std::string, std::string> cases[] = {
      {"\0"
       "7"s,
       R"("\07")"},
      {"a\0b"s, R"("a\0b")"},
      {"a\xff"
       "b",
       "\"a\xff"
       "b\""},
      {"\xed\xa0\x80", "\"\xed\xa0\x80\""},
      {"e\u0301 \u00ad\u200b\u00a0\x7f\u2028x\t\0\"\u00e9\U0001f600"s,
       R"("e\u{301} \u{ad}\u{200b}\u{a0}\u{7f}\u{2028}x\t\0\"é😀")"},
  };
  for (const auto& [text, literal] : cases) {
    SCOPED_TRACE(literal);
    EXPECT_EQ(quoted_literal(text, LiteralFor::ErrorText), literal);
  }
  for (const auto& [text, literal, value] : kLiterals) {
    if (text.find('\0') != std::string::npos || !is_utf8(text)) continue;
    SCOPED_TRACE(literal);
    EXPECT_EQ(quoted_literal(text, LiteralFor::ErrorText), literal);
  }
}

}  // namespace
}  // namespace talvo::text
