#include "talvo_config/semver.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace talvo {
namespace {

struct Valid {
  std::string_view text;
  std::uint64_t major, minor, patch;
  std::string_view pre, build;
};

TEST(Semver, ParsesVersionsWithTheirParts) {
  const Valid cases[] = {
      {"1.0.0", 1, 0, 0, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha", 1, 0, 0, "alpha", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x.7.z.92", 1, 0, 0, "x.7.z.92", ""},
      {"1.0.0-alpha-a.b-c", 1, 0, 0, "alpha-a.b-c", ""},
      {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
      {"1.0.0+21AF26D3---117B344092BD", 1, 0, 0, "", "21AF26D3---117B344092BD"},
      {"1.0.0+001", 1, 0, 0, "", "001"},
      {"18446744073709551615.0.1", 18446744073709551615u, 0, 1, "", ""},
  };
  for (const Valid& c : cases) {
    SCOPED_TRACE(c.text);
    const auto version = parse_semver(c.text);
    ASSERT_TRUE(version.has_value()) << version.error();
    EXPECT_EQ(version->major, c.major);
    EXPECT_EQ(version->minor, c.minor);
    EXPECT_EQ(version->patch, c.patch);
    EXPECT_EQ(version->pre, c.pre);
    EXPECT_EQ(version->build, c.build);
  }
}

TEST(Semver, RefusesTextsThatAreNotVersions) {
  const std::string_view cases[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "1..3",
      "01.0.0",
      "1.02.0",
      "1.0.00",
      "v1.0.0",
      " 1.0.0",
      "1.0.0 ",
      "-1.0.0",
      "1.0.0-",
      "1.0.0+",
      "1.0.0-+",
      "1.0.0-01",
      "1.0.0-a..b",
      "1.0.0+b..c",
      "1.0.0-a_b",
      "1.0.0+b/c",
      "1.0.0-\xc3\xa9",
      "18446744073709551616.0.0",
      "1.0.x",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    const auto version = parse_semver(text);
    ASSERT_FALSE(version.has_value());
    EXPECT_TRUE(version.error().starts_with("invalid version \"")) << version.error();
  }
}

}  // namespace
}  // namespace talvo
