#include <shared_signin/vault.h>

#include <memory>
#include <mutex>
#include <utility>

#include <libsecret/secret.h>
#include <talvo_settings/build_settings.h>

#include <talvo_text/expected.h>
#include <talvo_text/gobject_ptr.h>
#include <talvo_text/text.h>

using talvo::text::pass_error;

namespace talvo::signin {
namespace {

constexpr std::string_view kAccount = "shared";
constexpr const char* kItemLabel = "Talvo shared sign-in";
constexpr const char* kEncryptedSession = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
constexpr const char* kLocked = "the keyring is locked";

// Items are matched by `service` and `account` only, never by the schema's
// name, so items written by any shell of the family (or another client) match.
const SecretSchema* vault_schema() {
  static const std::string name(settings::kVaultService);
  static const SecretSchema schema = {name.c_str(),
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &schema;
}

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

std::unexpected<std::string> failure(const GError* error) {
  return std::unexpected(
      std::string(error != nullptr ? error->message : "the keyring call failed"));
}

// The process's one connection to the Secret Service, with its encrypted
// session: the keyring keeps a session for every open until the bus
// connection closes, so each entry must not open its own. The lock keeps
// threads that come at once from opening a session each.
std::expected<text::GObjectPtr<SecretService>, std::string> shared_service() {
  static std::mutex opening;
  const std::lock_guard lock(opening);
  g_autoptr(GError) error = nullptr;
  auto service = text::adopt(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (service == nullptr) return failure(error);
  // Secrets never cross the bus in the clear.
  const char* algorithms = secret_service_get_session_algorithms(service.get());
  if (algorithms == nullptr || std::string_view(algorithms) != kEncryptedSession) {
    return std::unexpected(std::string("the keyring offers no encrypted session"));
  }
  return service;
}

}  // namespace

struct VaultEntry::Connection {
  text::GObjectPtr<SecretService> service;
  // The default collection; none when the keyring has no such alias.
  text::GObjectPtr<SecretCollection> collection;
  std::unique_ptr<GHashTable, HashTableUnref> attributes;

  // The items of (service, account) in the default collection alone: other
  // keyrings may hold copies that are not ours to read, rewrite or delete.
  // Locked ones are listed but not unlocked, since unlocking would prompt.
  std::expected<GList*, std::string> search() const {
    if (collection == nullptr) return nullptr;
    g_autoptr(GError) error = nullptr;
    GList* items = secret_collection_search_sync(collection.get(), vault_schema(), attributes.get(),
                                                 SECRET_SEARCH_ALL, nullptr, &error);
    if (error != nullptr) return failure(error);
    return items;
  }
};

VaultSpec vault_spec() {
  return {std::string(settings::kVaultService), std::string(kAccount)};
}

VaultEntry::VaultEntry(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
VaultEntry::VaultEntry(VaultEntry&&) noexcept = default;
VaultEntry& VaultEntry::operator=(VaultEntry&&) noexcept = default;
VaultEntry::~VaultEntry() = default;

std::expected<VaultEntry, std::string> open_vault_entry(const VaultSpec& spec) {
  auto connection = std::make_unique<VaultEntry::Connection>();
  auto service = shared_service();
  if (!service) return pass_error(service);
  connection->service = std::move(*service);
  g_autoptr(GError) error = nullptr;
  connection->collection.reset(
      secret_collection_for_alias_sync(connection->service.get(), SECRET_COLLECTION_DEFAULT,
                                       SECRET_COLLECTION_NONE, nullptr, &error));
  if (error != nullptr) return failure(error);
  connection->attributes.reset(secret_attributes_build(
      vault_schema(), "service", spec.service.c_str(), "account", spec.account.c_str(), nullptr));
  return VaultEntry(std::move(connection));
}

std::expected<std::optional<std::string>, std::string> VaultEntry::read_secret() const {
  auto found = connection_->search();
  if (!found) return pass_error(found);
  g_autolist(SecretItem) items = *found;
  if (items == nullptr) return std::nullopt;
  SecretItem* item = nullptr;
  for (GList* at = items; at != nullptr && item == nullptr; at = at->next) {
    if (!secret_item_get_locked(SECRET_ITEM(at->data))) item = SECRET_ITEM(at->data);
  }
  if (item == nullptr) return std::unexpected(std::string(kLocked));

  g_autoptr(GError) error = nullptr;
  if (!secret_item_load_secret_sync(item, nullptr, &error)) return failure(error);
  g_autoptr(SecretValue) value = secret_item_get_secret(item);
  if (value == nullptr) return std::unexpected(std::string("the keyring item has no secret"));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string text(bytes, length);
  if (!text::is_utf8(text))
    return std::unexpected(std::string("the keyring item is not UTF-8 text"));
  return text;
}

std::expected<void, std::string> VaultEntry::store_secret(std::string_view text) const {
  g_autoptr(SecretValue) value =
      secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
  g_autoptr(GError) error = nullptr;

  // An item of (service, account) that another client wrote carries other
  // attributes, which a create-and-replace would not match: its secret is
  // replaced in place, and any further items go, so that readers never meet
  // an older record.
  auto found = connection_->search();
  if (!found) return pass_error(found);
  g_autolist(SecretItem) items = *found;
  for (GList* at = items; at != nullptr; at = at->next) {
    if (secret_item_get_locked(SECRET_ITEM(at->data))) return std::unexpected(std::string(kLocked));
  }
  if (items != nullptr) {
    if (!secret_item_set_secret_sync(SECRET_ITEM(items->data), value, nullptr, &error)) {
      return failure(error);
    }
    for (GList* at = items->next; at != nullptr; at = at->next) {
      if (!secret_item_delete_sync(SECRET_ITEM(at->data), nullptr, &error)) return failure(error);
    }
    return {};
  }

  SecretCollection* collection = connection_->collection.get();
  if (collection == nullptr) {
    return std::unexpected(std::string("the keyring has no default collection"));
  }
  if (secret_collection_get_locked(collection)) return std::unexpected(std::string(kLocked));

  g_autoptr(SecretItem) item =
      secret_item_create_sync(collection, vault_schema(), connection_->attributes.get(), kItemLabel,
                              value, SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
  if (item == nullptr) return failure(error);
  return {};
}

std::expected<void, std::string> VaultEntry::delete_item() const {
  auto found = connection_->search();
  if (!found) return pass_error(found);
  g_autolist(SecretItem) items = *found;
  for (GList* at = items; at != nullptr; at = at->next) {
    if (secret_item_get_locked(SECRET_ITEM(at->data))) return std::unexpected(std::string(kLocked));
  }
  for (GList* at = items; at != nullptr; at = at->next) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_delete_sync(SECRET_ITEM(at->data), nullptr, &error)) return failure(error);
  }
  return {};
}

std::expected<void, std::string> vault_store(const VaultSpec& spec, std::string_view text) {
  auto entry = open_vault_entry(spec);
  if (!entry) return pass_error(entry);
  return entry->store_secret(text);
}

std::expected<void, std::string> vault_delete(const VaultSpec& spec) {
  auto entry = open_vault_entry(spec);
  if (!entry) return pass_error(entry);
  return entry->delete_item();
}

}  // namespace talvo::signin
