/*
 * Checks how rate, language and text become spd-say arguments, and which runs a speech call
 * starts. The rule tests call pure functions on tables of cases; the fixture tests put a recording
 * script first on PATH, make a call and read back the logged argument lists. The last two tests do
 * without the fixture: one empties the search path of programs, the other runs the installed
 * client. PATH belongs to the whole process, so a test that changes it puts it back.
 */
#include "speech.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process.h"

namespace talvo {
namespace {

TEST(SpeechRules, RateArgument) {
  // The argument is the offset from normal speed in percent, held between -90 and 100: 1.25 gives
  // 25, while 3.0 and -4.0 land on the limits. 1.005f is stored just below 1.005, so its offset
  // stays under half a percent and gives 0.
  const std::pair<float, std::string> cases[] = {
      {0.5f, "-50"},  {1.0f, "0"},   {1.25f, "25"}, {2.0f, "100"},   {3.0f, "100"},
      {0.05f, "-90"}, {0.0f, "-90"}, {1.005f, "0"}, {0.115f, "-89"}, {-4.0f, "-90"},
  };
  for (const auto& [rate, argument] : cases) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(speech_rate_argument(rate), argument);
  }
}

TEST(SpeechRules, LanguageArgument) {
  // What stands before the first '-' or '_' is kept, so "-x" leaves nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"fa-IR", "fa"}, {"en_US", "en"}, {"de", "de"}, {"-x", ""}, {"", ""}, {"zh_Hant-TW", "zh"},
  };
  for (const auto& [lang, argument] : cases) EXPECT_EQ(speech_language_argument(lang), argument);
}

TEST(SpeechRules, CutByScalarValues) {
  EXPECT_EQ(first_scalar_values(std::string(1000, 'a'), 400), std::string(400, 'a'));
  std::string persian;
  // Each of these letters takes two bytes in UTF-8, so a cut at 400 bytes would leave 200 of them.
  for (int i = 0; i < 450; ++i) persian += "س";
  std::string expected;
  for (int i = 0; i < 400; ++i) expected += "س";
  EXPECT_EQ(first_scalar_values(persian, 400), expected);
  // The four escaped bytes are one scalar value, so a limit of 2 keeps five bytes. The literal is
  // split because 'b' would otherwise be read as another hex digit.
  EXPECT_EQ(first_scalar_values("a\xF0\x9F\x98\x80"
                                "b",
                                2),
            "a\xF0\x9F\x98\x80");
  EXPECT_EQ(first_scalar_values("short", 400), "short");
}

// A recording spd-say first on PATH: each run appends its arguments as a JSON line.
class RecordedSpeech : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talvo-speech-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    log_ = dir_ + "/calls.jsonl";
    const std::string script = dir_ + "/spd-say";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it can be run.
    std::ofstream(script) << "#!/usr/bin/env python3\nimport json, sys\n"
                             "with open('"
                          << log_
                          << "', 'a') as f:\n"
                             "    f.write(json.dumps(sys.argv[1:]) + '\\n')\n";
    chmod(script.c_str(), 0755);
    old_path_ = std::getenv("PATH");
    // The old path stays behind the new folder, since the script's first line still has to find
    // python3.
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // The speaking run is not waited for, so wait for its line.
  std::vector<nlohmann::json> calls(std::size_t expected) {
    std::vector<nlohmann::json> lines;
    for (int tries = 0; tries < 200; ++tries) {
      // Each try reads the log from its start; without this, earlier lines would count twice.
      lines.clear();
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
      if (lines.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return lines;
  }
  std::string dir_, log_, old_path_;
};

TEST_F(RecordedSpeech, CancelsThenSpeaksWithExactArguments) {
  ASSERT_EQ(tts_program(), "spd-say");
  ASSERT_TRUE(tts_speak("-hello", std::string_view("en_US"), 1.25f));
  auto lines = calls(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], nlohmann::json({"-C"}));
  EXPECT_EQ(lines[1], nlohmann::json({"-r", "25", "-l", "en", "--", "-hello"}));
}

TEST_F(RecordedSpeech, NoLanguageWithoutLangAndCutText) {
  // The two leading spaces are kept and count towards the 400, which leaves room for 398 letters.
  const std::string text = "  " + std::string(500, 'b');
  ASSERT_TRUE(tts_speak(text, std::nullopt, 1.0f));
  auto lines = calls(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], nlohmann::json({"-r", "0", "--", "  " + std::string(398, 'b')}));
}

TEST_F(RecordedSpeech, BlankTextStartsNothing) {
  ASSERT_TRUE(tts_speak(" \n\t\u3000", std::nullopt, 1.0f));
  // A run that should not happen cannot be waited for, and calls(0) returns at its first look, so
  // a stray one gets time to log.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(calls(0).empty());
  tts_stop();
  EXPECT_EQ(calls(1), std::vector<nlohmann::json>{nlohmann::json({"-C"})});
}

TEST(Speech, NoBackend) {
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(tts_program(), std::nullopt);
  // Even an empty text reports the missing program, so that check comes before the one for blank
  // text.
  EXPECT_EQ(tts_speak("", std::nullopt, 1.0f).error(), "no tts backend");
  tts_stop();  // silent
  setenv("PATH", old_path.c_str(), 1);
}

// The real client takes everything after the end-of-options marker as text,
// also a text that begins with '-'. With no dispatcher reachable it gets as far
// as connecting, which it would not do after an option error.
TEST(Speech, RealClientParsesTheArgumentVector) {
  const std::string out = testing::TempDir() + "/spd-say-real.txt";
  const std::string command =
      "SPEECHD_ADDRESS=unix_socket:/nonexistent/talvo-sock /usr/bin/spd-say -r -50 -l fa -- "
      "'-hello -w' >" +
      out + " 2>&1";
  (void)std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  EXPECT_NE(text.str().find("Failed to connect to Speech Dispatcher"), std::string::npos)
      << text.str();
  EXPECT_EQ(text.str().find("Usage"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace talvo
