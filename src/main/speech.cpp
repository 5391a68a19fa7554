/*
 * Speaks text by running a command-line program: a lookup, a blocking cancel of earlier speech,
 * then a detached speaking process. tts_speak and tts_stop repeat the lookup on each call, while
 * tts_available keeps its first answer, so they can disagree if the program appears or goes during
 * the run.
 */
#include "speech.h"

#include <algorithm>
#include <cmath>

#include <talvo_text/text.h>

#include "process.h"

namespace talvo {
namespace {

constexpr std::size_t kMaxSpokenText = 400;
constexpr std::string_view kSpeechProgram = "spd-say";

void cancel_speech(const std::string& program) {
  (void)run_and_wait({program, {"-C"}, Output::Inherit});
}

}  // namespace

std::optional<std::string> tts_program() {
  auto status = run_and_wait({"which", {std::string(kSpeechProgram)}, Output::Null});
  if (status && *status == 0) return std::string(kSpeechProgram);
  return std::nullopt;
}

bool tts_available() {
  // Only the main thread asks, so the cache needs no lock.
  static const bool available = tts_program().has_value();
  return available;
}

std::string speech_rate_argument(float rate) {
  const float r = std::min(std::max(rate, 0.1f), 2.0f);
  // Rate 1 maps to 0, 1.5 to 50 and 2 to 100. The lower bound of 0.1 gives -90.
  const float x = (r - 1.0f) * 100.0f;
  const float rounded = std::clamp(std::round(x), -100.0f, 100.0f);
  return std::to_string(static_cast<int>(rounded));
}

std::string speech_language_argument(std::string_view lang) {
  return std::string(lang.substr(0, lang.find_first_of("-_")));
}

std::string first_scalar_values(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    // A new scalar value starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return std::string(text.substr(0, end));
}

std::expected<void, std::string> tts_speak(std::string_view text,
                                           std::optional<std::string_view> lang, float rate) {
  const auto program = tts_program();
  if (!program) return std::unexpected(std::string("no tts backend"));
  const std::string spoken = first_scalar_values(text, kMaxSpokenText);
  // Blank text counts as success and returns before the cancel, so earlier speech goes on.
  if (text::trim_white_space(spoken).value_or("").empty()) return {};

  cancel_speech(*program);
  Launch speak{*program, {"-r", speech_rate_argument(rate)}, Output::Null};
  if (lang) {
    speak.args.push_back("-l");
    speak.args.push_back(speech_language_argument(*lang));
  }
  // The "--" ends the options, so text that begins with a dash is not read as one.
  speak.args.push_back("--");
  speak.args.push_back(spoken);
  return start_detached(speak);
}

void tts_stop() {
  if (const auto program = tts_program()) cancel_speech(*program);
}

}  // namespace talvo
