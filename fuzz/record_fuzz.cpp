// Reads fuzzed text as a stored shared record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <shared_signin/shared_record.h>

using talvo::signin::SharedRecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = SharedRecord::from_json(text);
  if (!record) return 0;
  // A record read is one that could have been written: it keeps the rules...
  if (record->v() != SharedRecord::kVersion ||
      !SharedRecord::create(record->user_id(), record->refresh_token())) {
    std::abort();
  }
  // ...and its stored form reads back to the same record.
  const std::string stored = record->to_json();
  const auto again = SharedRecord::from_json(stored);
  if (!again || again->user_id() != record->user_id() ||
      again->refresh_token() != record->refresh_token() ||
      again->updated_at() != record->updated_at() || again->to_json() != stored) {
    std::abort();
  }
  return 0;
}
