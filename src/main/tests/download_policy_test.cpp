/*
 * Pins two download rules by literal cases: which source addresses may download, and which folder
 * takes the files.
 */
#include "download_policy.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(DownloadPolicy, OnlyThePanelHostMayDownload) {
  // The refused rows include near misses: the same host over http, a sibling host, and a longer
  // name that begins with the allowed one. Blob addresses are expected to follow the origin
  // written inside them.
  const std::pair<std::string, bool> cases[] = {
      {"https://app.talvo.io/reports/day.csv", true},
      {"https://app.talvo.io:8443/reports/day.csv?token=x", true},
      {"blob:https://app.talvo.io/6f1c2a4e-0000-4000-8000-000000000000", true},
      {"http://app.talvo.io/reports/day.csv", false},
      {"https://other.example/evil.desktop", false},
      {"blob:https://other.example/6f1c2a4e-0000-4000-8000-000000000000", false},
      {"https://hub.talvo.io/file.deb", false},
      {"https://app.talvo.io.other.example/x", false},
      {"data:text/plain,hello", false},
      {"blob:null/6f1c2a4e", false},
      {"about:blank", false},
      {"not an address", false},
  };
  for (const auto& [address, allowed] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(download_source_allowed(address), allowed);
  }
}

TEST(DownloadPolicy, TheDownloadFolderIsNeverTheHomeFolder) {
  const std::filesystem::path home = "/home/u";
  // A null or empty setting falls back to Downloads under the home folder.
  EXPECT_EQ(user_download_folder(nullptr, home), std::filesystem::path("/home/u/Downloads"));
  EXPECT_EQ(user_download_folder("", home), std::filesystem::path("/home/u/Downloads"));
  EXPECT_EQ(user_download_folder("/home/u/Hämtningar", home),
            std::filesystem::path("/home/u/Hämtningar"));
  // These are three spellings of the home folder, so comparing the raw strings would not be
  // enough.
  EXPECT_EQ(user_download_folder("/home/u", home), std::nullopt);
  EXPECT_EQ(user_download_folder("/home/u/", home), std::nullopt);
  EXPECT_EQ(user_download_folder("/home/u/./", home), std::nullopt);
}

}  // namespace
}  // namespace talvo
