// Text-to-speech for the page through the desktop speech dispatcher's
// command-line client `spd-say`.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// "spd-say" when `which` finds it on PATH, none otherwise; asked afresh each call.
std::optional<std::string> tts_program();

// Answered once per process: the first answer is kept for the whole run.
bool tts_available();
std::expected<void, std::string> tts_speak(std::string_view text,
                                           std::optional<std::string_view> lang, float rate);
void tts_stop();

// Rules of the speaking command line, exposed for tests.
std::string speech_rate_argument(float rate);
std::string speech_language_argument(std::string_view lang);
std::string first_scalar_values(std::string_view text, std::size_t count);

}  // namespace talvo
