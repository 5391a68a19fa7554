#include <shared_signin/signin_store.h>

#include <cstdlib>

#include <talvo_text/text.h>

namespace talvo::signin {

std::expected<std::optional<SharedRecord>, std::string> load_shared_record(
    const SigninStore& store) {
  auto entry = open_vault_entry(store.vault);
  if (!entry) return std::unexpected(entry.error());
  auto text = entry->read_secret();
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  return SharedRecord::from_json(**text);
}

bool shared_signin_enabled(std::optional<std::string_view> value) {
  if (!value) return true;
  const std::optional<std::string_view> trimmed = text::trim_white_space(*value);
  return !(trimmed && *trimmed == "0");
}

bool shared_signin_enabled() {
  const char* value = std::getenv("TALVO_SHARED_SIGNIN");
  return shared_signin_enabled(value == nullptr ? std::nullopt
                                                : std::optional<std::string_view>(value));
}

}  // namespace talvo::signin
