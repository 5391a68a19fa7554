// The vault against a real gnome-keyring on a private session bus (the test
// launcher starts one per test process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "signin_store.h"

extern char** environ;

namespace talvo::signin {
namespace {

const std::string kToken = "abcdefghijklmnop";

std::string record_json(const std::string& user_id) {
  return R"({"v":1,"user_id":")" + user_id + R"(","refresh_token":")" + kToken +
         R"(","updated_at":1})";
}

SigninStore store() {
  return SigninStore{.vault = vault_spec()};
}

// The user id of the loaded record, "none", or "error".
std::string load_outcome() {
  const auto loaded = load_shared_record(store());
  if (!loaded) return "error";
  return *loaded ? (*loaded)->user_id() : "none";
}

// Runs the vault tool (another shell) under a time limit; its output, or
// "no answer" when it did not finish in time.
std::string run_vault_tool(std::vector<std::string> args,
                           const std::map<std::string, std::string>& environment = {}) {
  args.insert(args.begin(), {"timeout", "60", VAULT_TOOL});
  std::vector<std::string> env;
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    if (!environment.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& arg : args) argv.push_back(arg.data());
  for (auto& entry : env) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(pipe_fds[0]);
  if (spawned != 0) return "not started";
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "no answer";
  return output;
}

SecretService* open_service() {
  g_autoptr(GError) error = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  EXPECT_NE(service, nullptr) << (error ? error->message : "");
  return service;
}

SecretCollection* default_collection(SecretService* service) {
  g_autoptr(GError) error = nullptr;
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_LOAD_ITEMS, nullptr, &error);
  EXPECT_NE(collection, nullptr) << (error ? error->message : "");
  return collection;
}

// Writes an item the way another keyring client might: its own schema name,
// label and further attributes beside the family's service and account.
void create_foreign_item(const std::string& secret, const char* content_type) {
  g_autoptr(SecretService) service = open_service();
  g_autoptr(SecretCollection) collection = default_collection(service);
  const VaultSpec spec = vault_spec();
  g_autoptr(GHashTable) attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>(spec.service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"),
                      const_cast<char*>(spec.account.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("application"),
                      const_cast<char*>("other-shell"));
  g_hash_table_insert(attributes, const_cast<char*>("xdg:schema"),
                      const_cast<char*>("org.example.Other"));
  g_autoptr(SecretValue) value =
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), content_type);
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretItem) item =
      secret_item_create_sync(collection, nullptr, attributes, "Another shell's sign-in", value,
                              SECRET_ITEM_CREATE_NONE, nullptr, &error);
  ASSERT_NE(item, nullptr) << (error ? error->message : "");
}

TEST(KeyringVault, StoreLoadReplaceDelete) {
  EXPECT_EQ(load_outcome(), "none");
  EXPECT_TRUE(vault_delete(vault_spec())) << "a missing item counts as deleted";

  ASSERT_TRUE(vault_store(vault_spec(), record_json("first")));
  EXPECT_EQ(load_outcome(), "first");
  ASSERT_TRUE(vault_store(vault_spec(), record_json("second")));
  EXPECT_EQ(load_outcome(), "second");

  ASSERT_TRUE(vault_delete(vault_spec()));
  EXPECT_EQ(load_outcome(), "none");
  EXPECT_TRUE(vault_delete(vault_spec()));
}

TEST(KeyringVault, ItemIsOneTextSecretInTheDefaultCollection) {
  ASSERT_TRUE(vault_store(vault_spec(), record_json("u")));
  ASSERT_TRUE(vault_store(vault_spec(), record_json("u")));
  g_autoptr(SecretService) service = open_service();
  g_autoptr(SecretCollection) collection = default_collection(service);
  g_autolist(SecretItem) items = secret_collection_get_items(collection);
  ASSERT_EQ(g_list_length(items), 1u);
  SecretItem* item = SECRET_ITEM(items->data);
  g_autoptr(GHashTable) attributes = secret_item_get_attributes(item);
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes, "service")),
               vault_spec().service.c_str());
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes, "account")), "shared");
  ASSERT_TRUE(secret_item_load_secret_sync(item, nullptr, nullptr));
  g_autoptr(SecretValue) value = secret_item_get_secret(item);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(secret_value_get_content_type(value), "text/plain");
  EXPECT_STREQ(secret_value_get_text(value), record_json("u").c_str());
}

TEST(KeyringVault, TextThatIsNoRecordReadsAsNone) {
  for (const std::string text :
       {"not json", R"({"v":2,"user_id":"u","refresh_token":"abcdefghijklmnop"})", ""}) {
    ASSERT_TRUE(vault_store(vault_spec(), text));
    EXPECT_EQ(load_outcome(), "none") << text;
  }
}

TEST(KeyringVault, SecretThatIsNotTextIsAnError) {
  create_foreign_item("\xff\xfe", "application/octet-stream");
  EXPECT_EQ(load_outcome(), "error");
}

TEST(KeyringVault, AnotherShellFindsTheSameItem) {
  EXPECT_EQ(run_vault_tool({"store", record_json("from-tool")}), "stored\n");
  EXPECT_EQ(load_outcome(), "from-tool");
  ASSERT_TRUE(vault_store(vault_spec(), record_json("from-test")));
  EXPECT_EQ(run_vault_tool({"load"}), "record from-test\n");
  EXPECT_EQ(run_vault_tool({"delete"}), "deleted\n");
  EXPECT_EQ(load_outcome(), "none");
}

TEST(KeyringVault, ItemOfAnotherClientIsFoundByServiceAndAccount) {
  create_foreign_item(record_json("foreign"), "text/plain");
  EXPECT_EQ(load_outcome(), "foreign");
  ASSERT_TRUE(vault_delete(vault_spec()));
  EXPECT_EQ(load_outcome(), "none");
}

TEST(KeyringVault, StoreReplacesTheItemOfAnotherClient) {
  create_foreign_item(record_json("foreign"), "text/plain");
  ASSERT_TRUE(vault_store(vault_spec(), record_json("ours")));
  EXPECT_EQ(load_outcome(), "ours");
  g_autoptr(SecretService) service = open_service();
  g_autoptr(SecretCollection) collection = default_collection(service);
  g_autolist(SecretItem) items = secret_collection_get_items(collection);
  EXPECT_EQ(g_list_length(items), 1u) << "no older record may stay beside the new one";
}

TEST(KeyringVault, NoSessionBusIsAnErrorNotMissing) {
  const std::string dir = ::testing::TempDir();
  const std::map<std::string, std::string> no_bus = {
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/no-bus-here"}};
  EXPECT_EQ(run_vault_tool({"load"}, no_bus), "error\n");
  EXPECT_EQ(run_vault_tool({"store", record_json("u")}, no_bus), "error\n");
  EXPECT_EQ(run_vault_tool({"delete"}, no_bus), "error\n");
}

TEST(KeyringVault, LockedCollectionIsAnErrorWithoutPrompt) {
  ASSERT_TRUE(vault_store(vault_spec(), record_json("kept")));
  {
    g_autoptr(SecretService) service = open_service();
    g_autoptr(SecretCollection) collection = default_collection(service);
    GList objects{collection, nullptr, nullptr};
    g_autoptr(GError) error = nullptr;
    ASSERT_EQ(secret_service_lock_sync(service, &objects, nullptr, nullptr, &error), 1)
        << (error ? error->message : "");
  }
  // Unlocking would need a prompt that nobody can answer here: each call
  // must come back with an error instead of waiting for one.
  EXPECT_EQ(run_vault_tool({"load"}), "error\n");
  EXPECT_EQ(run_vault_tool({"store", record_json("u")}), "error\n");
  EXPECT_EQ(run_vault_tool({"delete"}), "error\n");
  EXPECT_EQ(load_outcome(), "error");
}

}  // namespace
}  // namespace talvo::signin
