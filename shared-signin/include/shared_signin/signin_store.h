// The store handle of the multi-step sign-in operations, the record load,
// and the family's shared sign-in switch.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <shared_signin/device_lock.h>
#include <shared_signin/net/signin_client.h>
#include <shared_signin/shared_record.h>
#include <shared_signin/vault.h>

namespace talvo::signin {

// Owns its texts, its path and its share of the client; the record load
// uses only `vault`.
struct SigninStore {
  VaultSpec vault;
  std::filesystem::path dir;  // from signin_dir
  std::chrono::milliseconds lock_wait = kDeviceLockWait;
  SigninClientHandle client;
};

// The record in the keyring; nothing when there is no item or its text is
// not a valid record; the keyring client's error text when the keyring
// cannot be read (locked, no session bus, no Secret Service, …).
std::expected<std::optional<SharedRecord>, std::string> load_shared_record(
    const SigninStore& store);

// Off only when TALVO_SHARED_SIGNIN, trimmed of Unicode white space, is
// exactly "0"; read on every call. The rule on a value (nothing: unset)
// serves the call and the tests.
bool shared_signin_enabled(std::optional<std::string_view> value);
bool shared_signin_enabled();

}  // namespace talvo::signin
