// Call bodies parse to the same value, of the same number types, as
// nlohmann::json::parse gives, and are refused exactly when it refuses them
// or when they nest deeper than the limit.
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_body.h"

namespace vessel {
namespace {

using Json = nlohmann::json;
using namespace std::string_literals;

// Equal values of the same types all the way down: nlohmann's own == takes
// 1, 1u and 1.0 for one another, and 0.0 for -0.0.
bool same_value(const Json& a, const Json& b) {
  // Settles the type for both sides, so the cases below need to look at `a` alone.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::array:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_value(a[i], b[i])) return false;
      }
      return true;
    // nlohmann keeps an object's members sorted by key, so walking both in step pairs equal keys
    // whatever their order in the text. The sizes have to match first, or `bi` could run past its
    // end.
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto ai = a.begin(), bi = b.begin(); ai != a.end(); ++ai, ++bi) {
        if (ai.key() != bi.key() || !same_value(ai.value(), bi.value())) return false;
      }
      return true;
    }
    // The bits tell 0.0 from -0.0, which differ in the sign bit alone and are equal to ==.
    case Json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) ==
             std::bit_cast<std::uint64_t>(b.get<double>());
    // Null, booleans, strings and integers: between two values of one type, == is exact.
    default:
      return a == b;
  }
}

std::string shown(const std::string& text) {
  return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Takes nlohmann's answer as the expected one, so callers give just the text. It suits texts
// within the nesting limit: past it parse_json_body refuses what nlohmann accepts. A failed ASSERT
// leaves this function but not the calling test, which goes on with its next text.
void expect_as_nlohmann(const std::string& text) {
  // The last argument turns exceptions off: a refused text gives a discarded value, which the next
  // check sets against an empty result. The iterator pair covers the whole string, zero bytes
  // included.
  const Json expected = Json::parse(text.begin(), text.end(), nullptr, false);
  const auto parsed = parse_json_body(text);
  ASSERT_EQ(parsed.has_value(), !expected.is_discarded()) << "input " << shown(text);
  // Both have refused the text, so there is no value to compare.
  if (!parsed) return;
  EXPECT_TRUE(same_value(*parsed, expected))
      << "input " << shown(text) << " gave " << parsed->dump() << ", not " << expected.dump();
  EXPECT_EQ(parsed->dump(), expected.dump()) << "input " << shown(text);
}

// The table holds inputs without outcomes; whether each is accepted, and as what, is decided by
// nlohmann at run time. A new input can be added without working out its result.
TEST(JsonBody, TrickyInputsAsNlohmann) {
  // The `s` suffix keeps zero bytes that a plain literal would end at. Literals such as
  // "\xEF\xBB\xBF" "1" are split because a hex escape takes every hex digit that follows, and the
  // 1 would become part of it. In the raw strings the backslashes reach the parser as JSON
  // escapes.
  const std::string cases[] = {
      // Literals, space and what may follow the value.
      "true",
      "false",
      "null",
      "tru",
      "nul",
      "falsey",
      "[true,false,null]",
      " \t\r\n1 \t\r\n",
      "\f1",
      "\v1",
      "1 2",
      "",
      "   ",
      "1\0"s,
      "1 \0 garbage"s,
      "[1]\0[["s,
      "\0"s,
      " \0"s,
      "[1\0]"s,
      "tr\0ue"s,
      "\"a\0\""s,
      // Byte order marks: one at the very start only.
      "\xEF\xBB\xBF"
      "1",
      "\xEF\xBB\xBF",
      "\xEF\xBB\xBF \"x\"",
      " \xEF\xBB\xBF"
      "1",
      "\xEF\xBB"
      "1",
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      "1",
      // Integers at the edges of int64 and uint64, and beyond.
      "0",
      "-0",
      "-00",
      "01",
      "-01",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "-18446744073709551616",
      "100000000000000000000000",
      // Fractions and exponents.
      "-0.0",
      "0.0",
      "1.0",
      "1.5E+3",
      "1e5",
      "1E-5",
      "-0e0",
      "0e400",
      "1e400",
      "-1e400",
      "1e-400",
      "-1e-400",
      "5e-324",
      "2.2250738585072014e-308",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "1e99999999999999999999",
      "1e-99999999999999999999",
      "0.1",
      "3.141592653589793238462643383279",
      "1.",
      ".5",
      "+1",
      "-",
      "1e",
      "1e+",
      "1.5e",
      "2.e3",
      "1.e3",
      "0x10",
      "Infinity",
      "NaN",
      "[-]",
      "[1e]",
      "[01]",
      "-a",
      // Strings: escapes, surrogate pairs and lone surrogates.
      R"("")",
      R"("\"\\\/\b\f\n\r\t")",
      R"("\u0000")",
      R"("\u00e9\u00C9")",
      R"("\u20AC")",
      R"("\uD83D\uDE00")",
      R"("\ud800\udc00")",
      R"("\uDBFF\uDFFF")",
      R"("\uD800")",
      R"("\uDC00")",
      R"("\uDFFF\uD800")",
      R"("\uD800\u0041")",
      R"("\uD800x")",
      R"("\uD800\uD800")",
      R"("\uD800\")",
      R"("\uD800\u")",
      R"("\u12")",
      R"("\u12G4")",
      R"("\U0041")",
      R"("\x41")",
      R"("\a")",
      R"("\)",
      R"("abc)",
      "\"tab\there\"",
      "\"new\nline\"",
      "\"\x1f\"",
      "\"\x7f\"",
      "\"" + std::string(40, 'a') + "\\n\"",
      "\"0123456\"\"\"",
      "\"01234567\\\"89\"",
      // UTF-8 inside strings: well-formed sequences at their limits, and not.
      "\"\xC2\x80\"",
      "\"\xDF\xBF\"",
      "\"\xE0\xA0\x80\"",
      "\"\xEF\xBF\xBF\"",
      "\"\xF0\x90\x80\x80\"",
      "\"\xF4\x8F\xBF\xBF\"",
      "\"\xC0\x80\"",
      "\"\xC1\xBF\"",
      "\"\xE0\x9F\xBF\"",
      "\"\xED\x9F\xBF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF0\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xFF\"",
      "\"\x80\"",
      "\"\xC2\"",
      "\"\xE2\x82\"",
      "\"\xE2\x82\xAC\"",
      "\"\xE2\x82\xACxyz\xE2\x82\xAC plain text\"",
      "\"\xE2\x28\xA1\"",
      "\xC2\x80",
      // Arrays and objects.
      "[]",
      "{}",
      "[ ]",
      "{ }",
      "[1,]",
      "[,1]",
      "[1 2]",
      "[1,,2]",
      "[",
      "]",
      "[[[]]]",
      "[[]",
      "{\"a\":1,\"a\":2}",
      "{\"b\":1,\"a\":[{},{\"c\":null}]}",
      "{\"a\"}",
      "{\"a\":}",
      "{\"a\" 1}",
      "{1:2}",
      "{\"a\":1,}",
      "{,}",
      "[1:2]",
      "{\"a\":1 \"b\":2}",
      " { \"a\" : [ 1 , { } ] , \"\" : \"\" } ",
      "{\"\\u0000\":0}",
      "{\"a\":1}}",
      "[1]]",
  };
  for (const auto& text : cases) expect_as_nlohmann(text);
}

// Random documents made of the pieces that are easy to get wrong, each also
// cut short and with one byte changed, so that both answers are compared.
class Documents {
 public:
  // The same seed gives the same sequence again with the same standard library, so a failing
  // document comes back on the next run.
  explicit Documents(std::uint32_t seed) : random_(seed) {}

  // The text always follows JSON's grammar, yet may still be refused: a number such as 1e309 is
  // too large for a double.
  std::string next() {
    std::string out;
    value(out, 0);
    return out;
  }

  // Works on its own copy and makes one change, which may leave valid JSON: a space put between
  // two tokens, or a byte replaced by itself. That is why the result is compared with nlohmann
  // rather than expected to fail.
  std::string mutated(std::string text) {
    // Quotes, brackets, signs and digits upset the structure; \x01 is a control byte, \x80 and
    // \xBF are UTF-8 continuation bytes, and \xED and \xF4 are lead bytes that allow just part of
    // the usual range after them.
    static constexpr std::string_view kBytes = "\"\\{}[],:. -+eE0u\x01\x80\xBF\xED\xF4";
    // pick() needs at least one choice, so an empty text goes back unchanged.
    if (text.empty()) return text;
    const std::size_t at = pick(text.size());
    switch (pick(3)) {
      case 0:
        // `at` is below the size, so at least one byte goes; with 0 the text becomes empty.
        text.resize(at);
        break;
      case 1:
        text[at] = kBytes[pick(kBytes.size())];
        break;
      default:
        text.insert(at, 1, kBytes[pick(kBytes.size())]);
        break;
    }
    return text;
  }

 private:
  // Gives 0 to n - 1. `n` must not be 0: n - 1 would wrap round to the largest size_t.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  void space(std::string& out) {
    // The empty string is there twice, so a third of the picks add no space.
    static constexpr std::string_view kSpace[] = {"", "", " ", "\n", "\t", "\r\n  "};
    out += kSpace[pick(std::size(kSpace))];
  }

  // Appends one value with space around it, calling itself for the members. Arrays and objects are
  // a third of the picks and have two members on average, so a value leads to about 2/3 of a
  // nested one and the documents stay small.
  void value(std::string& out, int depth) {
    space(out);
    // Picks 4 and 5 are the array and the object. Past depth 6 they cannot come up, so the
    // recursion ends: containers sit at depths 0 to 6, at most seven inside one another. Strings
    // have two of the picks and are twice as likely as literals or numbers.
    switch (pick(depth > 6 ? 4 : 6)) {
      case 0:
        literal(out);
        break;
      case 1:
        number(out);
        break;
      case 2:
      case 3:
        string(out);
        break;
      case 4: {
        out += '[';
        // From 0 to 4 members, so empty arrays come up as well.
        const std::size_t count = pick(5);
        for (std::size_t i = 0; i < count; ++i) {
          if (i) out += ',';
          value(out, depth + 1);
        }
        space(out);
        out += ']';
        break;
      }
      default: {
        out += '{';
        const std::size_t count = pick(5);
        for (std::size_t i = 0; i < count; ++i) {
          if (i) out += ',';
          space(out);
          // Keys come from the same short pieces as other strings and are often empty, so one
          // object may hold a key twice; which of the values survives is then compared too.
          string(out);
          space(out);
          out += ':';
          value(out, depth + 1);
        }
        space(out);
        out += '}';
        break;
      }
    }
    space(out);
  }

  void literal(std::string& out) {
    static constexpr std::string_view kLiterals[] = {"true", "false", "null"};
    out += kLiterals[pick(std::size(kLiterals))];
  }

  void number(std::string& out) {
    // The integers lie on both sides of the int64 and uint64 limits: 18446744073709551615 still
    // fits uint64, and one more has to become a double. 1e308 is finite and 1e309 is not. 4.9e-324
    // rounds to the smallest double above zero, while 2e-324 is less than half of that and rounds
    // to zero.
    static constexpr std::string_view kEdges[] = {"0",
                                                  "-0",
                                                  "9223372036854775807",
                                                  "9223372036854775808",
                                                  "-9223372036854775808",
                                                  "-9223372036854775809",
                                                  "18446744073709551615",
                                                  "18446744073709551616",
                                                  "1e308",
                                                  "1e309",
                                                  "4.9e-324",
                                                  "2e-324",
                                                  "-0.0"};
    if (pick(3) == 0) {
      out += kEdges[pick(std::size(kEdges))];
      return;
    }
    if (pick(2)) out += '-';
    // From 1 to 22 digits. The largest uint64 has 20, so some whole numbers are too long for any
    // integer type and have to be read as doubles.
    const std::size_t digits = 1 + pick(22);
    // The first digit is 1 to 9, since JSON allows no leading zero.
    out += static_cast<char>('1' + pick(9));
    for (std::size_t i = 1; i < digits; ++i) out += static_cast<char>('0' + pick(10));
    if (pick(2)) {
      out += '.';
      for (std::size_t i = 0, n = 1 + pick(20); i < n; ++i)
        out += static_cast<char>('0' + pick(10));
    }
    if (pick(2)) {
      out += "eE"[pick(2)];
      if (pick(2)) out += "+-"[pick(2)];
      // Exponents run from 0 to 399, beyond the range of a double in both directions.
      out += std::to_string(pick(400));
    }
  }

  // Joins up to seven pieces, each of them valid by itself, with surrogate escapes kept as whole
  // pairs. Broken escapes and broken UTF-8 come from mutated() instead.
  void string(std::string& out) {
    static constexpr std::string_view kPieces[] = {"plain",
                                                   "a longer run of plain text",
                                                   "\\\"",
                                                   "\\\\",
                                                   "\\/",
                                                   "\\b",
                                                   "\\f",
                                                   "\\n",
                                                   "\\r",
                                                   "\\t",
                                                   "\\u0000",
                                                   "\\u001F",
                                                   "\\u00e9",
                                                   "\\u20AC",
                                                   "\\uD83D\\uDE00",
                                                   "\\uDBFF\\uDFFF",
                                                   "\xC3\xA9",
                                                   "\xE2\x82\xAC",
                                                   "\xF0\x9F\x98\x80",
                                                   "\xF4\x8F\xBF\xBF",
                                                   "\xEF\xBF\xBF",
                                                   "~"};
    out += '"';
    for (std::size_t i = 0, n = pick(8); i < n; ++i) out += kPieces[pick(std::size(kPieces))];
    out += '"';
  }

  // Shared by next() and mutated(), so each call shifts all that follows: adding or leaving out
  // one changes the later documents.
  std::mt19937 random_;
};

TEST(JsonBody, RandomDocumentsAndTheirMutationsAsNlohmann) {
  Documents documents(20261231);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = documents.next();
    expect_as_nlohmann(text);
    // Each change starts from the original text, not from the one before. With the text itself
    // that makes five comparisons per document, 15,000 in all.
    for (int j = 0; j < 4; ++j) expect_as_nlohmann(documents.mutated(text));
  }
}

TEST(JsonBody, LargeStringBodyKeepsEveryByte) {
  std::string chunk;
  std::mt19937 random(7);
  constexpr std::string_view kBase64 =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // None of these characters needs an escape in JSON, not even '/', so the value is a single plain
  // run of 1.4 million bytes.
  for (std::size_t i = 0; i < 1'400'000; ++i) chunk += kBase64[random() % kBase64.size()];
  const std::string body = "{\"data\":\"" + chunk + "\"}";
  const auto parsed = parse_json_body(body);
  ASSERT_TRUE(parsed.has_value());
  // get_ref looks at the parsed string in place, without a copy of the large value.
  EXPECT_EQ(parsed->at("data").get_ref<const std::string&>(), chunk);
  expect_as_nlohmann(body);
  // The same text with an escape near its end, and cut before its closing quote.
  expect_as_nlohmann("{\"data\":\"" + chunk + "\\u00e9x\"}");
  // Two bytes less takes off both the closing brace and the quote, so the string runs into the end
  // of the input.
  expect_as_nlohmann(body.substr(0, body.size() - 2));
}

// Plain runs are read many bytes at a time: each byte that ends one (a
// quote, an escape, a control byte, a valid and an invalid UTF-8 sequence) is
// found wherever it falls in a run, before, on and after the steps' edges.
TEST(JsonBody, EveryStopByteIsFoundWhereverItFalls) {
  // The first entry is a bare quote, which ends the string early and makes the rest invalid. \x7f
  // is the opposite check: JSON allows it inside a string, so a scan that takes it for a control
  // byte would refuse a good text. The last three are broken UTF-8: a lead byte without its
  // continuation, an encoded surrogate, and a byte that never occurs.
  const std::string_view kStops[] = {"\"",       "\\n",   "\\u00e9",      "\x01", "\x7f",
                                     "\xc3\xa9", "\xc3(", "\xed\xa0\x80", "\xff"};
  for (const std::string_view stop : kStops) {
    // Offsets 0 to 140 put the stop on both sides of every multiple of 8, 16, 32, 64 and 128 in
    // that range.
    for (std::size_t offset = 0; offset <= 140; ++offset) {
      std::string text = "[\"" + std::string(offset, 'a');
      text += stop;
      // The plain bytes add up to 150 at each offset, so at least ten follow the stop and the
      // reader has to pick up a plain run again after it.
      text += std::string(150 - offset, 'b') + "\"]";
      SCOPED_TRACE(testing::Message() << "offset " << offset);
      expect_as_nlohmann(text);
    }
  }
}

// `depth` arrays, or objects under the key "k", around `inner`.
std::string nested(std::size_t depth, bool objects, std::string_view inner) {
  // nested(2, true, "1") gives {"k":{"k":1}}, which is two levels. `inner` adds levels of its own
  // if it is an array or object: nested(2, false, "[]") has three.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "{\"k\":" : "[";
  text += inner;
  text.append(depth, objects ? '}' : ']');
  return text;
}

// Nesting is refused past the limit with its own reason, so that nothing
// after the reader (copy, dump, compare) ever recurses deeper; up to it the
// body reads as nlohmann reads it. An empty array or object is a level too.
TEST(JsonBody, NestingUpToTheLimitReadsAndOnePastIsRefused) {
  constexpr std::size_t kLimit = kMaxJsonDepth;
  const std::string mixed_at_limit = nested(kLimit / 2, true, nested(kLimit / 2, false, "1"));
  // The outer array is one level. The first member adds kLimit - 1 arrays; the second adds kLimit
  // - 2 objects and an empty one, so both reach kLimit exactly. A reader that did not count levels
  // down again on closing would refuse the second.
  const std::string wide =
      "[" + nested(kLimit - 1, false, "0") + "," + nested(kLimit - 2, true, "{}") + "]";
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"arrays at the limit", nested(kLimit, false, "\"deep\""), true},
      {"objects at the limit", nested(kLimit, true, "null"), true},
      {"an empty array as the last level", nested(kLimit - 1, false, "[]"), true},
      {"an empty object as the last level", nested(kLimit - 1, true, "{}"), true},
      {"objects and arrays at the limit", mixed_at_limit, true},
      {"two members each at the limit", wide, true},
      {"arrays one past", nested(kLimit + 1, false, "\"deep\""), false},
      {"objects one past", nested(kLimit + 1, true, "null"), false},
      {"an empty array one past", nested(kLimit, false, "[]"), false},
      {"an empty object one past", nested(kLimit, true, "{}"), false},
      {"a later member one past", "[1," + nested(kLimit, false, "[]") + "]", false},
      {"one past and never closed", std::string(kLimit + 1, '['), false},
      {"one past, then not JSON", std::string(kLimit + 1, '[') + "x", false},
  };
  for (const auto& [name, text, accepted] : cases) {
    const auto parsed = parse_json_body(text);
    if (accepted) {
      // The reason is put in the message just when the check fails; a result that has a value has
      // no error() to read.
      ASSERT_TRUE(parsed.has_value()) << name << ": " << parsed.error();
      expect_as_nlohmann(text);
    } else {
      ASSERT_FALSE(parsed.has_value()) << name;
      // Holds for the two texts that are not JSON either, the unclosed one and the one ending in
      // "x": the limit is passed before the reader gets to that fault, so depth is the reason
      // given.
      EXPECT_EQ(parsed.error(), kTooDeep) << name;
    }
  }
  // Ties the wording to the constant: whoever changes kMaxJsonDepth has to keep the number in the
  // message in step.
  EXPECT_EQ(kTooDeep, "nested deeper than " + std::to_string(kLimit) + " levels");
  // Within the limit, what is not JSON keeps its own reason.
  for (const std::string& text : {nested(kLimit, false, ","), nested(10, true, "1") + "}", ""s}) {
    // The first text goes exactly to the limit and then has a comma where a value belongs, the
    // second has one closing brace too many, and the third is empty. None passes the limit, so
    // each has to give kNotJson.
    const auto parsed = parse_json_body(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), kNotJson) << text;
  }
}

// A body far deeper than any stack allows is refused promptly, read
// without recursion: nothing of it is built past the limit.
TEST(JsonBody, FarTooDeepIsRefusedWithoutRecursion) {
  // As objects this is a text of 1,200,001 bytes, six for each level and one for the value. It is
  // not compared with nlohmann, which has no such limit of its own.
  constexpr std::size_t kDepth = 200'000;
  for (const bool objects : {false, true}) {
    const auto parsed = parse_json_body(nested(kDepth, objects, "1"));
    ASSERT_FALSE(parsed.has_value()) << objects;
    EXPECT_EQ(parsed.error(), kTooDeep);
  }
  // Opening brackets alone: the depth is reported, not the missing ends.
  EXPECT_EQ(parse_json_body(std::string(kDepth, '[')).error(), kTooDeep);
}

}  // namespace
}  // namespace vessel
