// The vault against a real gnome-keyring on a private session bus (the test
// launcher starts one per test process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <shared_signin/signin_store.h>
#include <talvo_text/fd.h>

extern char** environ;

namespace talvo::signin {
namespace {

const std::string kToken = "abcdefghijklmnop";

// The user id goes into the JSON without escaping, so it must hold no quote or backslash.
std::string record_json(const std::string& user_id) {
  return R"({"v":1,"user_id":")" + user_id + R"(","refresh_token":")" + kToken +
         R"(","updated_at":1})";
}

SigninStore store() {
  return SigninStore{.vault = vault_spec()};
}

// The user id of the loaded record, "none", or "error".
std::string load_outcome() {
  // Two layers: the outer one tells a failed read from a finished one, the inner one whether a
  // record was there. Tests rely on "error" and "none" staying apart.
  const auto loaded = load_shared_record(store());
  if (!loaded) return "error";
  return *loaded ? (*loaded)->user_id() : "none";
}

// Runs the vault tool (another shell) under a time limit; its output, or
// "no answer" when it did not finish in time.
std::string run_vault_tool(std::vector<std::string> args,
                           const std::map<std::string, std::string>& environment = {}) {
  // The timeout command ends the tool after 60 seconds and then exits with a status other than 0,
  // which becomes "no answer" below. A tool that itself exits with such a status gives the same
  // result.
  args.insert(args.begin(), {"timeout", "60", VAULT_TOOL});
  std::vector<std::string> env;
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    // An inherited variable that the caller overrides is left out here, so the child never sees
    // the same name twice with two values.
    if (!environment.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  // These pointers refer into the strings of args and env, so neither vector may change from here
  // until the spawn. Both arrays end with a null pointer, as the spawn call requires.
  std::vector<char*> argv, envp;
  for (auto& arg : args) argv.push_back(arg.data());
  for (auto& entry : env) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const text::UniqueFd reader(pipe_fds[0]);
  text::UniqueFd writer(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading: while it stays open, the read below
  // would never reach the end of the output.
  writer = text::UniqueFd();
  // Reads to the end before waiting for the child. In the other order, a tool that filled the pipe
  // would block on its write while this process waited for it to exit.
  const std::string output =
      text::read_up_to(reader.get(), std::numeric_limits<std::size_t>::max()).value_or("");
  // Checked before waitpid because without a child there is no valid pid to wait for. The read
  // above still ended, since no write end was left open.
  if (spawned != 0) return "not started";
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "no answer";
  return output;
}

// Opens a service object of its own instead of the shared one the vault uses, and with it a
// further session. A test that counts sessions must therefore not call this first. The caller owns
// the reference. The check is an EXPECT because the fatal form needs a void function, so null can
// be returned.
SecretService* open_service() {
  g_autoptr(GError) error = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  EXPECT_NE(service, nullptr) << (error ? error->message : "");
  return service;
}

SecretCollection* default_collection(SecretService* service) {
  g_autoptr(GError) error = nullptr;
  // Items are loaded along with the collection because callers list them with
  // secret_collection_get_items, which gives nothing for a collection whose items were not loaded.
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_LOAD_ITEMS, nullptr, &error);
  EXPECT_NE(collection, nullptr) << (error ? error->message : "");
  return collection;
}

// The family's service and account as keyring attributes.
GHashTable* family_attributes() {
  // The table is made without free functions and only borrows its keys and values. The static spec
  // keeps the two strings alive for as long as any table may point at them.
  static const VaultSpec spec = vault_spec();
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>(spec.service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"),
                      const_cast<char*>(spec.account.c_str()));
  return attributes;
}

// Writes an item the way another keyring client might: its own schema name,
// label and further attributes beside the family's service and account; in
// the default collection unless another is given.
void create_foreign_item(const std::string& secret, const char* content_type,
                         SecretCollection* in = nullptr) {
  g_autoptr(SecretService) service = open_service();
  // Owns the default collection only when this function fetched it. A collection passed in stays
  // the caller's and is not released here.
  g_autoptr(SecretCollection) default_one = in == nullptr ? default_collection(service) : nullptr;
  SecretCollection* collection = in == nullptr ? default_one : in;
  g_autoptr(GHashTable) attributes = family_attributes();
  g_hash_table_insert(attributes, const_cast<char*>("application"),
                      const_cast<char*>("other-shell"));
  g_hash_table_insert(attributes, const_cast<char*>("xdg:schema"),
                      const_cast<char*>("org.example.Other"));
  g_autoptr(SecretValue) value =
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), content_type);
  g_autoptr(GError) error = nullptr;
  // No schema is given, so the xdg:schema attribute set above stands as the item's schema name.
  // Without the replace flag, an existing item is left beside the new one.
  g_autoptr(SecretItem) item =
      secret_item_create_sync(collection, nullptr, attributes, "Another shell's sign-in", value,
                              SECRET_ITEM_CREATE_NONE, nullptr, &error);
  // A failure here leaves only this helper; the calling test runs on and fails at its own checks.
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

// Stores twice on purpose: the second call has to find the first item and rewrite its secret, so a
// count of 2 would mean that it added another. The count covers the whole default collection,
// which must hold nothing else.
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

// The vault itself takes any UTF-8 text, so each store succeeds. It is the load that turns down
// text that is not JSON, a record with version 2 and an empty secret, and it reports them as no
// record instead of a failure.
TEST(KeyringVault, TextThatIsNoRecordReadsAsNone) {
  for (const std::string text :
       {"not json", R"({"v":2,"user_id":"u","refresh_token":"abcdefghijklmnop"})", ""}) {
    ASSERT_TRUE(vault_store(vault_spec(), text));
    EXPECT_EQ(load_outcome(), "none") << text;
  }
}

TEST(KeyringVault, SecretThatIsNotTextIsAnError) {
  // The byte FF cannot start a UTF-8 sequence, so read_secret finds the item but refuses its
  // content. That is an error, unlike valid text that holds no record.
  create_foreign_item("\xff\xfe", "application/octet-stream");
  EXPECT_EQ(load_outcome(), "error");
}

// Covers both directions across a process boundary: the tool's item is read here, this process's
// item is read by the tool, and a delete by the tool is seen here at once.
TEST(KeyringVault, AnotherShellFindsTheSameItem) {
  EXPECT_EQ(run_vault_tool({"store", record_json("from-tool")}), "stored\n");
  EXPECT_EQ(load_outcome(), "from-tool");
  ASSERT_TRUE(vault_store(vault_spec(), record_json("from-test")));
  EXPECT_EQ(run_vault_tool({"load"}), "record from-test\n");
  EXPECT_EQ(run_vault_tool({"delete"}), "deleted\n");
  EXPECT_EQ(load_outcome(), "none");
}

// The extra application attribute and the other schema name must not hide the item. The search
// compares service and account alone, and delete uses the same search, so it removes the item too.
TEST(KeyringVault, ItemOfAnotherClientIsFoundByServiceAndAccount) {
  create_foreign_item(record_json("foreign"), "text/plain");
  EXPECT_EQ(load_outcome(), "foreign");
  ASSERT_TRUE(vault_delete(vault_spec()));
  EXPECT_EQ(load_outcome(), "none");
}

// The foreign item carries more attributes than ours, so creating with replace would not match it
// and would leave two items. The store has to search first and rewrite the secret in place.
TEST(KeyringVault, StoreReplacesTheItemOfAnotherClient) {
  create_foreign_item(record_json("foreign"), "text/plain");
  ASSERT_TRUE(vault_store(vault_spec(), record_json("ours")));
  EXPECT_EQ(load_outcome(), "ours");
  g_autoptr(SecretService) service = open_service();
  g_autoptr(SecretCollection) collection = default_collection(service);
  g_autolist(SecretItem) items = secret_collection_get_items(collection);
  EXPECT_EQ(g_list_length(items), 1u) << "no older record may stay beside the new one";
}

// The family's items in `collection`, with their secrets when it is unlocked.
std::vector<std::string> family_secrets(SecretCollection* collection) {
  g_autoptr(GHashTable) attributes = family_attributes();
  g_autoptr(GError) error = nullptr;
  g_autolist(SecretItem) items = secret_collection_search_sync(collection, nullptr, attributes,
                                                               SECRET_SEARCH_ALL, nullptr, &error);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  std::vector<std::string> secrets;
  for (GList* at = items; at != nullptr; at = at->next) {
    SecretItem* item = SECRET_ITEM(at->data);
    // The search asks for no unlocking, so locked items come back without a prompt. "locked" also
    // stands for an item whose secret could not be loaded.
    if (secret_item_get_locked(item) || !secret_item_load_secret_sync(item, nullptr, nullptr)) {
      secrets.push_back("locked");
      continue;
    }
    g_autoptr(SecretValue) value = secret_item_get_secret(item);
    secrets.push_back(secret_value_get_text(value));
  }
  return secrets;
}

// A second, unlocked keyring; its object path. The Secret Service would
// prompt for its password, so it is made through gnome-keyring's own call
// that takes one, sent in a plain session of this test's connection.
std::string create_other_collection() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_NE(bus, nullptr) << (error ? error->message : "");
  if (bus == nullptr) return "";
  g_autoptr(GVariant) opened = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
      "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
      G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_NE(opened, nullptr) << (error ? error->message : "");
  if (opened == nullptr) return "";
  g_autoptr(GVariant) output = nullptr;
  const char* session = nullptr;
  // The session path is borrowed from the reply and stays valid only while opened lives, which is
  // until this function returns. The output value is a reference of its own.
  g_variant_get(opened, "(v&o)", &output, &session);

  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string("Other keyring"));
  const char password[] = "other";
  // The secret as the Secret Service passes it: session, parameters, value and content type. A
  // plain session has no parameters, hence the empty array. The password array has 6 bytes with
  // its terminator, so 5 are sent. The variant is floating, and the call's arguments below take it
  // over.
  GVariant* master = g_variant_new(
      "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, sizeof password - 1, 1),
      "text/plain");
  g_autoptr(GVariant) created = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "CreateWithMasterPassword",
      g_variant_new("(a{sv}@(oayays))", &properties, master), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_NE(created, nullptr) << (error ? error->message : "");
  if (created == nullptr) return "";
  const char* path = nullptr;
  g_variant_get(created, "(&o)", &path);
  // The path points into the reply; it is copied into the returned string before the reply is
  // released.
  return path;
}

// The collection at `path`, as `service` lists it; a service opened before
// the collection was made may not list it yet.
SecretCollection* collection_at(SecretService* service, const std::string& path) {
  g_autoptr(GError) error = nullptr;
  EXPECT_TRUE(secret_service_load_collections_sync(service, nullptr, &error))
      << (error ? error->message : "");
  g_autolist(SecretCollection) collections = secret_service_get_collections(service);
  for (GList* at = collections; at != nullptr; at = at->next) {
    if (g_dbus_proxy_get_object_path(G_DBUS_PROXY(at->data)) == path) {
      // Takes a reference for the caller, because the list drops its own references when this
      // function returns.
      return SECRET_COLLECTION(g_object_ref(at->data));
    }
  }
  ADD_FAILURE() << "no collection at " << path;
  return nullptr;
}

// Runs the vault calls twice beside a copy in a second keyring, first with that keyring unlocked
// and then locked. The unlocked half shows that the copy is neither loaded nor rewritten, the
// locked half that its lock does not block work on the default collection.
TEST(KeyringVault, OtherCollectionsAreNeitherReadNorChanged) {
  const std::string path = create_other_collection();
  g_autoptr(SecretService) service = open_service();
  g_autoptr(SecretCollection) other = collection_at(service, path);
  ASSERT_NE(other, nullptr);
  create_foreign_item(record_json("elsewhere"), "text/plain", other);

  EXPECT_EQ(load_outcome(), "none") << "a copy in another keyring is not the family's item";
  ASSERT_TRUE(vault_store(vault_spec(), record_json("ours")));
  EXPECT_EQ(load_outcome(), "ours");
  EXPECT_EQ(family_secrets(other), std::vector{record_json("elsewhere")});

  // A list of one element built on the stack, which is enough for the lock call. The call returns
  // how many objects it locked, so 1 means that this one was.
  GList objects{other, nullptr, nullptr};
  g_autoptr(GError) error = nullptr;
  ASSERT_EQ(secret_service_lock_sync(service, &objects, nullptr, nullptr, &error), 1)
      << (error ? error->message : "");
  // A search across all keyrings would also list the locked copy, and store and delete give up as
  // soon as they see a locked item.
  EXPECT_EQ(load_outcome(), "ours");
  EXPECT_TRUE(vault_store(vault_spec(), record_json("again")));
  EXPECT_EQ(load_outcome(), "again");
  EXPECT_TRUE(vault_delete(vault_spec()));
  EXPECT_EQ(load_outcome(), "none");
  // The secret cannot be read any more, but the single entry shows that the delete left the other
  // keyring's item in place.
  EXPECT_EQ(family_secrets(other), std::vector<std::string>{"locked"});
}

// The sessions that the keyring holds open, for every client on the bus.
std::size_t keyring_sessions() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_NE(bus, nullptr) << (error ? error->message : "");
  // Introspection lists the child nodes under the session path, one for each open session. The
  // call needs no session itself, so counting does not change the count.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets/session",
      "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_NE(reply, nullptr) << (error ? error->message : "");
  const char* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(xml, &error);
  EXPECT_NE(node, nullptr) << (error ? error->message : "");
  std::size_t count = 0;
  // The node array ends with a null pointer and may itself be null when there are no children.
  for (GDBusNodeInfo** child = node->nodes; child != nullptr && *child != nullptr; ++child) {
    ++count;
  }
  return count;
}

// One store, 4 threads with 5 loads each and one delete make 22 calls. If each opened a session,
// the count would grow with them, since sessions last until the bus connection closes.
TEST(KeyringVault, EveryCallOfTheProcessSharesOneSession) {
  ASSERT_TRUE(vault_store(vault_spec(), record_json("u")));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 5; ++i) EXPECT_EQ(load_outcome(), "u");
    });
  }
  // All loads must end before the delete; a late one would find no item and return "none" instead
  // of "u".
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(vault_delete(vault_spec()));
  EXPECT_EQ(keyring_sessions(), 1u);
}

// Runs in the tool because the changed bus address must reach only a fresh process, not this one
// with its own connection. Load has to say "error" here: "none" would make an unreachable keyring
// look like a signed-out user.
TEST(KeyringVault, NoSessionBusIsAnErrorNotMissing) {
  const std::string dir = ::testing::TempDir();
  const std::map<std::string, std::string> no_bus = {
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/no-bus-here"}};
  EXPECT_EQ(run_vault_tool({"load"}, no_bus), "error\n");
  EXPECT_EQ(run_vault_tool({"store", record_json("u")}, no_bus), "error\n");
  EXPECT_EQ(run_vault_tool({"delete"}, no_bus), "error\n");
}

// The tool makes the first calls because run_vault_tool limits their time: a call stuck on a
// prompt would show up as "no answer" instead of hanging the test.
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
  // The item stored above is still listed while locked, so store and delete stop at the lock check
  // before they change anything.
  EXPECT_EQ(run_vault_tool({"store", record_json("u")}), "error\n");
  EXPECT_EQ(run_vault_tool({"delete"}), "error\n");
  // The same load in this process has no time limit, so it comes last, after the tool has shown
  // that a load returns.
  EXPECT_EQ(load_outcome(), "error");
}

}  // namespace
}  // namespace talvo::signin
