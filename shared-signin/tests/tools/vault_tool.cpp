// Another shell of the family, as the keyring tests need one: runs one
// vault operation and prints its outcome on standard output.
//   vault_tool load          -> "record <user_id>", "none" or "error"
//   vault_tool store <text>  -> "stored" or "error"
//   vault_tool delete        -> "deleted" or "error"
// Exit status 0 unless the arguments are wrong.
#include <iostream>
#include <string_view>

#include <shared_signin/signin_store.h>

using namespace talvo::signin;

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "load" && argc == 2) {
    const auto loaded = load_shared_record(SigninStore{.vault = vault_spec()});
    if (!loaded) {
      std::cout << "error\n";
    } else if (!*loaded) {
      std::cout << "none\n";
    } else {
      std::cout << "record " << (*loaded)->user_id() << "\n";
    }
    return 0;
  }
  if (command == "store" && argc == 3) {
    std::cout << (vault_store(vault_spec(), argv[2]) ? "stored\n" : "error\n");
    return 0;
  }
  if (command == "delete" && argc == 2) {
    std::cout << (vault_delete(vault_spec()) ? "deleted\n" : "error\n");
    return 0;
  }
  std::cerr << "usage: vault_tool load | store <text> | delete\n";
  return 64;
}
