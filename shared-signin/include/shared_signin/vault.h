// The keyring item that holds the shared record: one item of the Secret
// Service's default collection, found by its `service` and `account`
// attributes alone, so that every shell of the family finds the same one.
// Secrets travel as "text/plain" in an encrypted session. No call ever
// prompts: a locked keyring is reported as an error.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::signin {

struct VaultSpec {
  std::string service;
  std::string account;
};

// The family's coordinates: the build's keyring service and "shared".
VaultSpec vault_spec();

// The keyring's item of one (service, account), reached through the process's
// one shared keyring connection. Error texts are the keyring client's own.
class VaultEntry {
 public:
  VaultEntry(VaultEntry&&) noexcept;
  VaultEntry& operator=(VaultEntry&&) noexcept;
  ~VaultEntry();

  // The item's secret as text; nothing when there is no such item.
  std::expected<std::optional<std::string>, std::string> read_secret() const;
  // Creates the item, or replaces the secret of the existing one.
  std::expected<void, std::string> store_secret(std::string_view text) const;
  // Deletes the item; a missing item counts as deleted.
  std::expected<void, std::string> delete_item() const;

 private:
  friend std::expected<VaultEntry, std::string> open_vault_entry(const VaultSpec& spec);
  struct Connection;
  explicit VaultEntry(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
};

std::expected<VaultEntry, std::string> open_vault_entry(const VaultSpec& spec);

std::expected<void, std::string> vault_store(const VaultSpec& spec, std::string_view text);
std::expected<void, std::string> vault_delete(const VaultSpec& spec);

}  // namespace talvo::signin
