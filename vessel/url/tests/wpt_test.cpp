// The Web Platform Tests' URL data, run as WPT runs it against the URL interface.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "host.h"
#include "vessel/url.h"

namespace vessel::url {
namespace {

nlohmann::json load(const std::string& name) {
  std::ifstream file(std::string(VESSEL_URL_WPT_DIR) + "/" + name);
  EXPECT_TRUE(file.good()) << name;
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

// Cases whose result differs from WPT, each with its reason.
const std::set<std::string> kExpectedUrlFailures = {};
// ICU 72 holds the UTS #46 mapping data of Unicode 15.0; Unicode 15.1 changed
// the status of one code point in each of these hosts.
const std::set<std::string> kExpectedToAsciiFailures = {
    "look\u180Eout.net",  // U+180E: disallowed before, ignored since
    "look\u206Bout.net",  // U+206B: disallowed before, ignored since
    "\u04C0.com",         // U+04C0: disallowed before, mapped to U+04CF since
    "\U0002F868.com",     // U+2F868: disallowed before, mapped to U+36FC since
    "\u2183.com",         // U+2183: disallowed before, mapped to U+2184 since
    "\u1E9E.com",         // U+1E9E: mapped to "ss" before, to U+00DF since
    "\u1E9E.foo.com",
};

TEST(WptUrlTestData, EveryCaseParsesOrFailsWithTheExpectedFields) {
  int checked = 0;
  for (const auto& test : load("urltestdata.json")) {
    if (test.is_string()) continue;  // a comment
    const std::string input = test["input"];
    const bool expected_to_differ = kExpectedUrlFailures.contains(input);
    std::optional<Url> base;
    if (!test["base"].is_null()) {
      base = parse(test["base"].get<std::string>());
      ASSERT_TRUE(base) << "base of " << input;
    }
    const auto url = parse(input, base ? &*base : nullptr);
    std::string mismatch;
    auto check = [&](const char* field, std::string_view actual) {
      if (test.contains(field) && test[field].get<std::string>() != actual) {
        mismatch += std::string(field) + "=" + std::string(actual) + " ";
      }
    };
    if (test.value("failure", false)) {
      if (url) mismatch = "parsed to " + std::string(url->href());
    } else if (!url) {
      mismatch = "failed";
    } else {
      check("href", url->href());
      check("protocol", url->protocol());
      check("username", url->username());
      check("password", url->password());
      check("host", url->host());
      check("hostname", url->hostname());
      check("port", url->port());
      check("pathname", url->pathname());
      check("search", url->search());
      check("hash", url->hash());
      check("origin", url->origin());
      // What is serialised parses again to the same.
      const auto again = parse(url->href());
      if (!again || again->href() != url->href()) mismatch += "reparse ";
    }
    if (expected_to_differ) {
      EXPECT_FALSE(mismatch.empty()) << "now passes, drop it from the list: " << input;
    } else {
      EXPECT_TRUE(mismatch.empty())
          << "input: " << input << " base: " << test["base"] << "\n  got: " << mismatch;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(WptToAscii, HostsBecomeTheirAsciiFormOrFail) {
  for (const auto& test : load("toascii.json")) {
    if (test.is_string()) continue;
    const std::string input = test["input"];
    const std::string expected = test["output"].is_null() ? "" : test["output"].get<std::string>();
    std::string mismatch;
    // As a URL's host.
    const auto url = parse("https://" + input + "/x");
    if (test["output"].is_null()) {
      if (url) mismatch = "parsed to " + std::string(url->href());
    } else if (!url) {
      mismatch = "failed";
    } else if (url->host() != expected || url->hostname() != expected || url->pathname() != "/x" ||
               url->href() != "https://" + expected + "/x") {
      mismatch = "href " + std::string(url->href());
    }
    // As a host on its own, through the host parser.
    std::string host;
    const auto kind = parse_host(input, false, host);
    if (test["output"].is_null() ? kind.has_value() : (!kind || host != expected)) {
      mismatch += " host parser: " + (kind ? host : std::string("failure"));
    }
    if (kExpectedToAsciiFailures.contains(input)) {
      EXPECT_FALSE(mismatch.empty()) << "now passes, drop it from the list: " << input;
    } else {
      EXPECT_TRUE(mismatch.empty()) << "input: " << input << " got: " << mismatch;
    }
  }
}

TEST(WptPercentEncoding, QueryAndFragmentAreUtf8PercentEncoded) {
  for (const auto& test : load("percent-encoding.json")) {
    if (test.is_string()) continue;
    const std::string input = test["input"];
    const std::string expected = test["output"]["utf-8"];
    const auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->search(), "?" + expected) << input;
    EXPECT_EQ(url->hash(), "#" + expected) << input;
  }
}

}  // namespace
}  // namespace vessel::url
