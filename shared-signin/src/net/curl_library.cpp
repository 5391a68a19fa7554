#include "net/curl_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace talvo::signin {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

std::string last_load_error() {
  const char* error = dlerror();
  return error ? error : "unknown error";
}

// Resolves `name` into `slot`; false, with the loader's reason, when the
// library lacks it.
template <typename Function>
bool resolve(void* library, const char* name, Function& slot, std::string& error) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (slot) return true;
  error = last_load_error();
  return false;
}

std::expected<CurlLibrary, std::string> load() {
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::unexpected(last_load_error());
  CurlLibrary curl{};
  std::string error;
  const bool complete =
      resolve(library, "curl_global_init", curl.global_init, error) &&
      resolve(library, "curl_easy_init", curl.easy_init, error) &&
      resolve(library, "curl_easy_cleanup", curl.easy_cleanup, error) &&
      resolve(library, "curl_easy_setopt", curl.easy_setopt, error) &&
      resolve(library, "curl_easy_getinfo", curl.easy_getinfo, error) &&
      resolve(library, "curl_easy_strerror", curl.easy_strerror, error) &&
      resolve(library, "curl_multi_init", curl.multi_init, error) &&
      resolve(library, "curl_multi_cleanup", curl.multi_cleanup, error) &&
      resolve(library, "curl_multi_add_handle", curl.multi_add_handle, error) &&
      resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle, error) &&
      resolve(library, "curl_multi_perform", curl.multi_perform, error) &&
      resolve(library, "curl_multi_info_read", curl.multi_info_read, error) &&
      resolve(library, "curl_multi_poll", curl.multi_poll, error) &&
      resolve(library, "curl_slist_append", curl.slist_append, error) &&
      resolve(library, "curl_slist_free_all", curl.slist_free_all, error);
  if (!complete) {
    dlclose(library);
    return std::unexpected(error);
  }
  return curl;
}

}  // namespace

const std::expected<CurlLibrary, std::string>& curl_library() {
  static const std::expected<CurlLibrary, std::string> loaded = [] {
    auto library = load();
    if (!library) {
      std::fprintf(stderr, "[talvo-signin] HTTP client unavailable: %s\n", library.error().c_str());
    }
    return library;
  }();
  return loaded;
}

}  // namespace talvo::signin
