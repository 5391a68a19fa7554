// The Web Platform Tests' URL data, run as WPT runs it against the URL interface.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "host.h"
#include "vessel/url.h"
#include "wpt_expected_failures.h"

namespace vessel::url {
namespace {

// The data holds JavaScript strings, some with lone surrogates; the URL
// interface takes them as USVString, where each becomes U+FFFD.
std::string replace_lone_surrogate_escapes(const std::string& json) {
  auto surrogate_at = [&json](std::size_t i, unsigned low, unsigned high) {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return false;
    const unsigned value = std::stoul(json.substr(i + 2, 4), nullptr, 16);
    return value >= low && value <= high;
  };
  std::string out;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\') {
      out += json[i];
      continue;
    }
    if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
      out += json.substr(i, 12);
      i += 11;
    } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out += json.substr(i, 2);  // any other escape, kept whole
      ++i;
    }
  }
  return out;
}

nlohmann::json load(const std::string& name) {
  std::ifstream file(std::string(VESSEL_URL_WPT_DIR) + "/" + name);
  // Not ASSERT, which needs a void function. After a failed open the text is empty, so parse
  // throws and the test still fails.
  EXPECT_TRUE(file.good()) << name;
  std::stringstream text;
  text << file.rdbuf();
  // The replacement has to come before parsing, because nlohmann::json throws on a lone surrogate
  // escape.
  return nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()));
}

TEST(UrlWpt, UrlTestDataCasesParseOrFailWithTheirFields) {
  for (const auto& test : load("urltestdata.json")) {
    if (test.is_string()) continue;  // a comment
    const std::string input = test["input"];
    std::optional<Url> base;
    if (!test["base"].is_null()) {
      base = parse(test["base"].get<std::string>());
      // Ends the whole test, since the remaining checks for this case need the base.
      ASSERT_TRUE(base) << "base of " << input;
    }
    // The pointer refers into the optional, which lives until the end of this iteration.
    const auto url = parse(input, base ? &*base : nullptr);
    std::string mismatch;
    // Compares only the fields the case lists and gathers every difference, so one message shows
    // them all.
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
    // Reports once per case and carries on with the next.
    EXPECT_TRUE(mismatch.empty()) << "input: " << input << " base: " << test["base"]
                                  << "\n  got: " << mismatch;
  }
}

// Each {input, output} case as a URL's host and through the host parser on
// its own; a null output is failure.
void check_to_ascii_cases(const nlohmann::json& tests, const ExpectedFailures& expected_failures) {
  for (const auto& test : tests) {
    if (test.is_string()) continue;
    const std::string input = test["input"];
    // As in WPT: an empty host cannot be written into a URL.
    if (input.empty()) continue;
    // The "" for null is never compared, as both checks below test for null first.
    const std::string expected = test["output"].is_null() ? "" : test["output"].get<std::string>();
    std::string mismatch;
    // The path "/x" shows whether the input stayed within the host: a "/" in it would end the host
    // early and change the pathname.
    const auto url = parse("https://" + input + "/x");
    if (test["output"].is_null()) {
      if (url) mismatch = "parsed to " + std::string(url->href());
    } else if (!url) {
      mismatch = "failed";
    } else if (url->host() != expected || url->hostname() != expected || url->pathname() != "/x" ||
               url->href() != "https://" + expected + "/x") {
      mismatch = "href " + std::string(url->href());
    }
    std::string host;
    const auto kind = parse_host(input, false, host);
    // For a null output any parsed host is a mismatch; otherwise failure or a different host is.
    if (test["output"].is_null() ? kind.has_value() : (!kind || host != expected)) {
      mismatch += " host parser: " + (kind ? host : std::string("failure"));
    }
    // Listed inputs must still mismatch, which keeps the lists from going stale.
    if (expected_failures.contains(input)) {
      EXPECT_FALSE(mismatch.empty()) << "now passes, drop it from the list: " << input;
    } else {
      EXPECT_TRUE(mismatch.empty()) << "input: " << input << " got: " << mismatch;
    }
  }
}

TEST(UrlWpt, ToAsciiHostsBecomeTheirAsciiFormOrFail) {
  check_to_ascii_cases(load("toascii.json"), kToAsciiExpectedFailures);
}

TEST(UrlWpt, IdnaTestV2HostsBecomeTheirAsciiFormOrFail) {
  check_to_ascii_cases(load("IdnaTestV2.json"), kIdnaTestV2ExpectedFailures);
}

TEST(UrlWpt, PercentEncodingOfQueryAndFragmentIsUtf8) {
  for (const auto& test : load("percent-encoding.json")) {
    if (test.is_string()) continue;
    const std::string input = test["input"];
    const std::string expected = test["output"]["utf-8"];
    // One parse covers both parts. The first "#" ends the query, so this relies on inputs without
    // one.
    const auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->search(), "?" + expected) << input;
    EXPECT_EQ(url->hash(), "#" + expected) << input;
  }
}

}  // namespace
}  // namespace vessel::url
