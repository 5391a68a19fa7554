#include "vessel/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct GlobCase {
  const char* glob;
  const char* label;
  bool matches;
};

class GlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesTheWholeLabel) {
  const GlobCase& c = GetParam();
  auto glob = vessel::Glob::compile(c.glob);
  ASSERT_TRUE(glob.has_value()) << glob.error();
  EXPECT_EQ(glob->matches(c.label), c.matches) << c.glob << " ~ " << c.label;
  EXPECT_EQ(glob->text(), c.glob);
}

INSTANTIATE_TEST_SUITE_P(
    WindowLabels, GlobMatch,
    testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                    GlobCase{"Main", "main", false}, GlobCase{"main", "main2", false},
                    GlobCase{"main", "xmain", false}, GlobCase{"main", "", false},
                    GlobCase{"talvo-battle-*", "talvo-battle-", true},
                    GlobCase{"talvo-battle-*", "talvo-battle-x", true},
                    GlobCase{"talvo-battle-*", "talvo-battle-a-b*c", true},
                    GlobCase{"talvo-battle-*", "talvo-battle", false},
                    GlobCase{"talvo-battle-*", "talvo-game", false},
                    GlobCase{"private-*", "private-", true},
                    GlobCase{"private-*", "private-1", true},
                    GlobCase{"private-*", "my-private-1", false},
                    GlobCase{"private-*", "Private-1", false}));

INSTANTIATE_TEST_SUITE_P(
    Wildcards, GlobMatch,
    testing::Values(GlobCase{"*", "", true}, GlobCase{"*", "anything", true},
                    GlobCase{"", "", true}, GlobCase{"", "a", false}, GlobCase{"a*b", "ab", true},
                    GlobCase{"a*b", "axxb", true}, GlobCase{"a*b", "axxbx", false},
                    GlobCase{"*b*", "abc", true}, GlobCase{"a**b", "a-b", true},
                    GlobCase{"*a*a", "baaba", true}, GlobCase{"*ab", "aab", true},
                    GlobCase{"?", "x", true}, GlobCase{"?", "", false}, GlobCase{"?", "xy", false},
                    GlobCase{"?"
                             "?-*",
                             "ab-", true},
                    GlobCase{"a?c", "abc", true}, GlobCase{"a?c", "ac", false},
                    // One character is one code point, not one byte.
                    GlobCase{"?", "\xc3\xa9", true}, GlobCase{"w-?", "w-\xe2\x82\xac", true},
                    GlobCase{"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
                    GlobCase{"*\xc3\xa9", "caf\xc3\xa9", true},
                    // Characters with meaning elsewhere match themselves here.
                    GlobCase{"a.b", "a.b", true}, GlobCase{"a.b", "axb", false},
                    GlobCase{"a\\b", "a\\b", true}, GlobCase{"a]", "a]", true},
                    GlobCase{"(x)+", "(x)+", true}, GlobCase{"{a,b}", "a", false}));

INSTANTIATE_TEST_SUITE_P(
    Classes, GlobMatch,
    testing::Values(
        GlobCase{"[abc]", "b", true}, GlobCase{"[abc]", "d", false}, GlobCase{"[abc]", "", false},
        GlobCase{"[abc]", "ab", false}, GlobCase{"[a-z]x", "qx", true},
        GlobCase{"[a-z]x", "Qx", false}, GlobCase{"[a-cx-z]", "y", true},
        GlobCase{"[a-cx-z]", "m", false}, GlobCase{"[!x]", "y", true}, GlobCase{"[!x]", "x", false},
        GlobCase{"[^x]", "y", true}, GlobCase{"[^x]", "x", false}, GlobCase{"[!x]", "", false},
        GlobCase{"[]]", "]", true}, GlobCase{"[!]]", "]", false}, GlobCase{"[!]]", "a", true},
        GlobCase{"[a-]", "-", true}, GlobCase{"[-a]", "-", true}, GlobCase{"[*?]", "*", true},
        GlobCase{"[*?]", "a", false}, GlobCase{"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true},
        GlobCase{"tab-[0-9]*", "tab-7-extra", true}, GlobCase{"tab-[0-9]*", "tab-x", false}));

TEST(GlobCompile, RefusesMalformedClasses) {
  for (const char* text : {"[abc", "x[", "[!", "[]", "[z-a]", "a[^"}) {
    auto glob = vessel::Glob::compile(text);
    ASSERT_FALSE(glob.has_value()) << text;
    EXPECT_NE(glob.error().find(text), std::string::npos) << glob.error();
  }
}

TEST(GlobMatch, ManyStarsOverALongLabelStayFast) {
  // A backtracking matcher would try exponentially many splits here.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "*a";
  text += "b";
  auto glob = vessel::Glob::compile(text);
  ASSERT_TRUE(glob.has_value());
  const std::string label(4000, 'a');
  EXPECT_FALSE(glob->matches(label));
  EXPECT_TRUE(glob->matches(label + "b"));
}

}  // namespace
