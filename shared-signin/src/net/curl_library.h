// libcurl, opened on first use rather than linked: a start that sends no
// request loads neither it nor the TLS and protocol libraries it pulls in.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace talvo::signin {

// The libcurl calls that the sign-in client makes, resolved from the library.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// Opens "libcurl.so.4" (the OpenSSL build) and resolves the table, once per
// process and safely from any thread; every later call answers the same
// table, or the same reason why it could not be loaded (reported once on
// standard error). The library stays loaded until the process ends.
const std::expected<CurlLibrary, std::string>& curl_library();

}  // namespace talvo::signin
