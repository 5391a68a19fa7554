#include "vessel/urlpattern.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace vessel::url {
namespace {

// The three remote grants: the panel's origin, the maker's other host and
// any sub-domain of the maker's domain.
constexpr const char* kGrantPatterns[] = {"https://app.talvo.io", "https://hub.talvo.io",
                                          "https://*.talvo.io"};

struct OriginCase {
  const char* page;
  bool panel;
  bool hub;
  bool any_subdomain;
};

class GrantPatterns : public testing::TestWithParam<OriginCase> {
 protected:
  static void SetUpTestSuite() {
    for (const char* text : kGrantPatterns) {
      auto pattern = UrlPattern::compile(text);
      ASSERT_TRUE(pattern.has_value()) << text << ": " << pattern.error();
      patterns_.push_back(std::move(*pattern));
    }
  }
  static void TearDownTestSuite() { patterns_.clear(); }
  static inline std::vector<UrlPattern> patterns_;
};

TEST_P(GrantPatterns, AdmitOnlyTheirOriginsOnTheDefaultPort) {
  const OriginCase& c = GetParam();
  const bool expected[] = {c.panel, c.hub, c.any_subdomain};
  const std::optional<Url> url = parse(c.page);
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    EXPECT_EQ(patterns_[i].test(c.page), expected[i]) << kGrantPatterns[i] << " ~ " << c.page;
    if (url) {
      EXPECT_EQ(patterns_[i].test(*url), expected[i]) << kGrantPatterns[i] << " ~ " << c.page;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Origins, GrantPatterns,
    testing::Values(OriginCase{"https://app.talvo.io", true, false, true},
                    OriginCase{"https://app.talvo.io:443", true, false, true},
                    OriginCase{"https://app.talvo.io:8443", false, false, false},
                    OriginCase{"https://app.talvo.io:80", false, false, false},
                    OriginCase{"http://app.talvo.io", false, false, false},
                    OriginCase{"wss://app.talvo.io", false, false, false},
                    OriginCase{"https://hub.talvo.io", false, true, true},
                    OriginCase{"https://talvo.io", false, false, false},
                    OriginCase{"https://a.talvo.io", false, false, true},
                    OriginCase{"https://a.b.talvo.io", false, false, true},
                    OriginCase{"https://xapp.talvo.io", false, false, true},
                    OriginCase{"https://evil-talvo.io", false, false, false},
                    OriginCase{"https://talvo.io.evil.com", false, false, false},
                    OriginCase{"https://app.talvo.io.evil.com", false, false, false},
                    OriginCase{"https://app.talvo.io.", false, false, false},
                    OriginCase{"https://APP.Talvo.IO", true, false, true},
                    OriginCase{"https://app.talvo.io/", true, false, true},
                    OriginCase{"https://app.talvo.io/hvac/zone/3?unit=c#top", true, false, true},
                    OriginCase{"https://user:secret@app.talvo.io/", true, false, true},
                    OriginCase{"https://a.talvo.io:443/x?y#z", false, false, true},
                    OriginCase{"null", false, false, false}, OriginCase{"", false, false, false},
                    OriginCase{"app.talvo.io", false, false, false}));

TEST(GrantPattern, ComponentsOfASchemeAndHostText) {
  auto pattern = UrlPattern::compile("https://*.talvo.io");
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  EXPECT_EQ(pattern->protocol(), "https");
  EXPECT_EQ(pattern->username(), "*");
  EXPECT_EQ(pattern->password(), "*");
  EXPECT_EQ(pattern->hostname(), "*.talvo.io");
  EXPECT_EQ(pattern->port(), "");
  EXPECT_EQ(pattern->pathname(), "*");
  EXPECT_EQ(pattern->search(), "*");
  EXPECT_EQ(pattern->hash(), "*");
}

TEST(GrantPattern, CopiesShareTheCompiledPattern) {
  auto pattern = UrlPattern::compile("https://*.talvo.io");
  ASSERT_TRUE(pattern.has_value());
  const UrlPattern copy = *pattern;
  pattern = UrlPattern::compile("https://other.example");
  EXPECT_TRUE(copy.test("https://a.talvo.io/"));
  EXPECT_FALSE(copy.test("https://other.example/"));
}

TEST(UrlPatternCompile, RefusesBrokenTextsWithAReason) {
  for (const char* text :
       {"", "app.talvo.io", "/only/a/path", "https://app.talvo.io:99999", "https://app.talvo.io:-1",
        "https://bad host.talvo.io", "https://{", "https://(", "https://:a:a@x", "https://x/(a(b))",
        "ht tp://x", "https://x/\\"}) {
    auto pattern = UrlPattern::compile(text);
    EXPECT_FALSE(pattern.has_value()) << text;
    if (!pattern) {
      EXPECT_FALSE(pattern.error().empty());
    }
  }
}

TEST(UrlPatternCompile, CanonicalizesFixedTextAsTheUrlParserWould) {
  struct Case {
    const char* pattern;
    std::string (*component)(const UrlPattern&);
    const char* expected;
  };
  const auto protocol = [](const UrlPattern& p) { return p.protocol(); };
  const auto username = [](const UrlPattern& p) { return p.username(); };
  const auto hostname = [](const UrlPattern& p) { return p.hostname(); };
  const auto port = [](const UrlPattern& p) { return p.port(); };
  const auto pathname = [](const UrlPattern& p) { return p.pathname(); };
  const auto search = [](const UrlPattern& p) { return p.search(); };
  const auto hash = [](const UrlPattern& p) { return p.hash(); };
  const Case cases[] = {
      {"HTTPS://app.talvo.io", protocol, "https"},
      {"https://APP.Talvo.IO", hostname, "app.talvo.io"},
      {"https://caf\xc3\xa9.test", hostname, "xn--caf-dma.test"},
      {"https://[\\:\\:AB]", hostname, "[\\:\\:ab]"},
      {"https://x.test:443", port, ""},
      {"https://x.test:8443", port, "8443"},
      {"http://x.test:80", port, ""},
      {"http://x.test:443", port, "443"},
      {"https://us er@x.test", username, "us%20er"},
      {"https://x.test/a b/./c/../d", pathname, "/a%20b/d"},
      {"https://x.test/caf\xc3\xa9", pathname, "/caf%C3%A9"},
      {"https://x.test/?a b", search, "a%20b"},
      {"https://x.test/#a b", hash, "a%20b"},
      {"mailto\\:x y", pathname, "x y"},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(c.component(*pattern), c.expected) << c.pattern;
  }
}

TEST(UrlPatternTest, MatchesComponentByComponent) {
  struct Case {
    const char* pattern;
    const char* input;
    bool matches;
  };
  const Case cases[] = {
      {"https://x.test/books/:id", "https://x.test/books/12", true},
      {"https://x.test/books/:id", "https://x.test/books/12/", false},
      {"https://x.test/books/:id", "https://x.test/books/", false},
      {"https://x.test/books/:id?", "https://x.test/books", true},
      {"https://x.test/books/:id*", "https://x.test/books/a/b/c", true},
      {"https://x.test/books/:id+", "https://x.test/books", false},
      {"https://x.test/books/:id+", "https://x.test/books/a/b", true},
      {"https://x.test/books/*", "https://x.test/books/a/b", true},
      {"https://x.test/(\\d+)", "https://x.test/42", true},
      {"https://x.test/(\\d+)", "https://x.test/4a", false},
      {"https://x.test/:n(\\d+)+", "https://x.test/1/22/333", true},
      {"https://x.test/:n(\\d+)+", "https://x.test/1/x/333", false},
      {"https://x.test/{a-:b}?", "https://x.test/", true},
      {"https://x.test/{a-:b}?", "https://x.test/a-b", true},
      {"https://x.test/caf\xc3\xa9", "https://x.test/caf%C3%A9", true},
      {"https://x.test/a/../b", "https://x.test/b", true},
      {"https://x.test/*?q=1", "https://x.test/?q=1", false},
      {"https://x.test/*\\?q=1", "https://x.test/p?q=1", true},
      {"https://x.test/*\\?q=1", "https://x.test/p?q=2", false},
      {"https://x.test:8080", "https://x.test:8080/", true},
      {"https://x.test:8080", "https://x.test/", false},
      {"https://[\\:\\:1]", "https://[::1]/", true},
      {"http://x.test:443", "http://x.test:443/", true},
      {"http://x.test:443", "http://x.test/", false},
      {"https://:user@x.test", "https://me@x.test/", true},
      {"https://:user@x.test", "https://x.test/", false},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->test(c.input), c.matches) << c.pattern << " ~ " << c.input;
  }
}

TEST(UrlPatternTest, ManyWildcardsOverALongHostStayFast) {
  // A backtracking matcher would try exponentially many splits here.
  std::string text = "https://";
  for (int i = 0; i < 30; ++i) text += "*a";
  text += "b.test";
  auto pattern = UrlPattern::compile(text);
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  const std::string host(200, 'a');
  EXPECT_FALSE(pattern->test("https://" + host + ".test/"));
  EXPECT_TRUE(pattern->test("https://" + host + "b.test/"));
}

// The Web Platform Tests' URL pattern data, the cases whose pattern is a
// constructor string with or without a base URL.
nlohmann::json load_wpt_data() {
  std::ifstream file(std::string(VESSEL_URLPATTERN_WPT_DIR) + "/urlpatterntestdata.json");
  EXPECT_TRUE(file.good());
  std::stringstream stream;
  stream << file.rdbuf();
  std::string text = stream.str();
  // The data's only lone surrogates; a USVString holds U+FFFD for each.
  for (std::size_t at; (at = text.find("\\uD83D \\uDEB2")) != std::string::npos;) {
    text.replace(at, 13, "\\uFFFD \\uFFFD");
  }
  return nlohmann::json::parse(text);
}

std::string component_of(const UrlPattern& pattern, const std::string& name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

// What WPT expects of a component that the case leaves out: empty when so
// listed, else the base URL's value (not its userinfo), else a wildcard.
std::string default_component(const nlohmann::json& test, const std::optional<Url>& base,
                              const std::string& name) {
  const auto& empty = test.value("exactly_empty_components", nlohmann::json::array());
  if (std::find(empty.begin(), empty.end(), name) != empty.end()) return "";
  if (!base || name == "username" || name == "password") return "*";
  if (name == "protocol") return std::string(base->scheme());
  if (name == "hostname") return std::string(base->hostname());
  if (name == "port") return base->port();
  if (name == "pathname") return base->pathname();
  if (name == "search") return std::string(base->query().value_or(""));
  return std::string(base->fragment().value_or(""));
}

// Cases this implementation is known to get wrong, by pattern text.
const std::map<std::string, std::string>& known_failures() {
  static const std::map<std::string, std::string> failures = {};
  return failures;
}

TEST(WptUrlPatternData, ConstructorStringCases) {
  const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                     "port",     "pathname", "search",   "hash"};
  int run = 0;
  for (const auto& test : load_wpt_data()) {
    const auto& args = test["pattern"];
    if (args.empty() || !args[0].is_string()) continue;  // a URLPatternInit pattern
    const std::string text = args[0];
    SCOPED_TRACE(test.dump());
    if (args.size() > 2 || (args.size() == 2 && !args[1].is_string())) {
      // An options argument (ignoreCase); this API takes none.
      std::cout << "not run, takes options: " << text << "\n";
      continue;
    }
    const std::optional<std::string> base =
        args.size() == 2 ? std::optional(args[1].get<std::string>()) : std::nullopt;
    const auto known = known_failures().find(text);
    std::vector<std::string> failures;

    auto pattern = UrlPattern::compile(text, base);
    ++run;
    if (test["expected_obj"] == "error") {
      if (pattern) failures.push_back("compiles, expected an error");
    } else if (!pattern) {
      failures.push_back("does not compile: " + pattern.error());
    } else {
      const std::optional<Url> base_url = base ? parse(*base) : std::nullopt;
      for (const char* name : kComponents) {
        const auto& expected_obj = test["expected_obj"];
        std::string expected = expected_obj.value(name, "");
        if (expected.empty()) expected = default_component(test, base_url, name);
        if (component_of(*pattern, name) != expected) {
          failures.push_back(std::string(name) + " is \"" + component_of(*pattern, name) +
                             "\", expected \"" + expected + "\"");
        }
      }
      const auto& inputs = test.value("inputs", nlohmann::json::array());
      if (!inputs.empty() && inputs[0].is_string()) {
        const std::string input = inputs[0];
        const std::optional<std::string> input_base =
            inputs.size() > 1 ? std::optional(inputs[1].get<std::string>()) : std::nullopt;
        const bool expected_match = !test["expected_match"].is_null();
        if (pattern->test(input, input_base) != expected_match) {
          failures.push_back(std::string("test(") + input + ") is " +
                             (expected_match ? "false" : "true"));
        }
      } else if (!inputs.empty()) {
        std::cout << "match not run, input is a URLPatternInit: " << text << "\n";
      }
    }
    if (known != known_failures().end()) {
      EXPECT_FALSE(failures.empty()) << text << " passes now; take it off the known failures";
      std::cout << "known failure: " << text << ": " << known->second << "\n";
    } else {
      for (const std::string& failure : failures) ADD_FAILURE() << text << ": " << failure;
    }
  }
  EXPECT_GT(run, 0);
}

}  // namespace
}  // namespace vessel::url
