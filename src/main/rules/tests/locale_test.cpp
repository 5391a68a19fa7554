/*
 * Pins the locale rules with tables of inputs and expected results, then checks the path through
 * the process environment. The table rows fill LocaleEnv by hand, so they do not depend on the
 * variables of the machine that runs them. SCOPED_TRACE attaches the row to a failure, which shows
 * the case that broke.
 */
#include <talvo_rules/locale.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace talvo {
namespace {

// The titles are spelled out again here, so changing one in the rules fails these tests until both
// agree.
const std::string kEnglish = "HVAC & Building Automation";
const std::string kPersian = "تهویه و هوشمندسازیِ ساختمان";

TEST(IsPersianLocale, ReadsTheTrimmedLowerCasedLanguagePart) {
  // The language part must match as a whole: "faa" is too long, and "_fa" has an empty part
  // because the separator comes first.
  const struct {
    std::string value;
    bool persian;
  } cases[] = {
      {"fa", true},
      {"fa_IR.UTF-8", true},
      {"fa-IR", true},
      {"fa.UTF-8", true},
      {"fa@latin", true},
      {" FA_ir ", true},
      {"fas", true},
      {"per", true},
      {"pes_IR", true},
      {"PRS_AF", true},
      {"\u00a0fa\u3000", true},  // no-break and ideographic spaces are white space
      {"\tfa\n", true},
      {"", false},
      {" \u2003 ", false},
      {"f", false},
      {"faa", false},
      {"_fa", false},
      {"en_US.UTF-8", false},
      {"fa\u200b", false},  // a zero-width space is not white space
      {"fä", false},
  };
  for (const auto& [value, persian] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(is_persian_locale(value), persian);
  }
}

TEST(LocaleRules, TitleAndBootLanguage) {
  // Each row runs both rules on one environment, because they can disagree. With LC_ALL=C and
  // LANG=fa_IR.UTF-8 the title stops at C and is English, while the boot language passes over the
  // one-byte "c" and takes "fa" from LANG. With LANG=" fa_IR" the title is Persian after trimming,
  // but the untrimmed part has three bytes, so the boot language is empty. U+0130 grows from two
  // bytes to three when lower-cased, so LANG's "de" is used instead.
  const struct {
    const char* what;
    LocaleEnv env;
    std::string title;
    std::string boot_language;
  } cases[] = {
      {"nothing set", {}, kEnglish, ""},
      {"Persian LANG", {.lang = "fa_IR.UTF-8"}, kPersian, "fa"},
      {"C locale wins", {.lc_all = "C", .lang = "fa_IR.UTF-8"}, kEnglish, "fa"},
      {"C.UTF-8", {.lc_all = "C.UTF-8", .lang = "de_DE"}, kEnglish, "de"},
      {"POSIX ignores LANGUAGE", {.language = "fa", .lc_all = "POSIX"}, kEnglish, ""},
      {"C ignores LANGUAGE", {.language = "fa", .lang = "C"}, kEnglish, ""},
      {"trimmed C", {.language = "fa", .lc_all = " C "}, kEnglish, ""},
      {"LANGUAGE decides", {.language = "fa:en", .lang = "en_US.UTF-8"}, kPersian, "en"},
      {"first usable LANGUAGE piece",
       {.language = " : :fa", .lang = "en_US.UTF-8"},
       kPersian,
       "en"},
      {"LANGUAGE without pieces", {.language = "::", .lang = "en_US.UTF-8"}, kEnglish, "en"},
      {"blank LANGUAGE", {.language = " \t", .lang = "fa_IR"}, kPersian, "fa"},
      {"English LANGUAGE first", {.language = "en:fa", .lang = "fa_IR"}, kEnglish, "fa"},
      {"three-letter code", {.lang = "pes_IR"}, kPersian, ""},
      {"capitals", {.lang = "FA"}, kPersian, "fa"},
      {"leading space", {.lang = " fa_IR"}, kPersian, ""},
      {"empty LC_ALL", {.lc_all = "", .lang = "fa"}, kPersian, "fa"},
      {"blank LC_ALL", {.lc_all = "\u3000", .lang = "fa"}, kPersian, "fa"},
      {"LC_MESSAGES before LANG", {.lc_messages = "fa_IR", .lang = "en_US"}, kPersian, "fa"},
      {"LC_ALL before all", {.lc_all = "en_GB", .lc_messages = "fa_IR"}, kEnglish, "en"},
      {"not C.", {.language = "fa", .lang = "C_X"}, kPersian, ""},
      {"bad UTF-8 LC_ALL is unset", {.lc_all = "\xff", .lang = "fa_IR"}, kPersian, "fa"},
      {"bad UTF-8 LANGUAGE is unset", {.language = "en\xff", .lang = "fa_IR"}, kPersian, "fa"},
      {"bad UTF-8 only", {.lang = "f\xc3"}, kEnglish, ""},
      {"full lower-casing", {.lang = "\u212aA_XX"}, kEnglish, "ka"},  // Kelvin sign
      {"two-byte letter", {.lang = "\u03a9"}, kEnglish, "\u03c9"},
      {"lower-casing that grows", {.lc_all = "\u0130", .lang = "de"}, kEnglish, "de"},
      {"at sign", {.lang = "de@euro"}, kEnglish, "de"},
  };
  for (const auto& [what, env, title, boot] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(product_title(env), title);
    EXPECT_EQ(boot_language(env), boot);
  }
}

TEST(LocaleEnv, ReadsTheProcessEnvironment) {
  // An empty LANG and a removed LC_MESSAGES show that the snapshot keeps an empty variable apart
  // from an unset one.
  ASSERT_EQ(setenv("LANGUAGE", "fa:en", 1), 0);
  ASSERT_EQ(setenv("LC_ALL", "en_US.UTF-8", 1), 0);
  ASSERT_EQ(unsetenv("LC_MESSAGES"), 0);
  ASSERT_EQ(setenv("LANG", "", 1), 0);
  const LocaleEnv env = LocaleEnv::from_process();
  EXPECT_EQ(env.language, "fa:en");
  EXPECT_EQ(env.lc_all, "en_US.UTF-8");
  EXPECT_EQ(env.lc_messages, std::nullopt);
  EXPECT_EQ(env.lang, "");
  // Called without an argument, both rules read the environment themselves: LANGUAGE's first entry
  // gives the Persian title, and LC_ALL gives "en".
  EXPECT_EQ(product_title(), kPersian);
  EXPECT_EQ(boot_language(), "en");
}

}  // namespace
}  // namespace talvo
