// The shell's local pages: one stub page, stored Brotli-compressed in the
// program and decompressed on every read.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vessel/context.h>

namespace talvo {

class EmbeddedAssetTable final : public vessel::AssetTable {
 public:
  // Asset path ("/index.html") to its stored Brotli bytes; all read-only data.
  using Assets = std::map<std::string_view, std::string_view, std::less<>>;
  // Page path to content-security-policy hash texts.
  using PageHashes = std::map<std::string_view, std::vector<std::string_view>, std::less<>>;

  EmbeddedAssetTable(Assets assets, std::vector<std::string_view> global_hashes,
                     PageHashes page_hashes);

  // A fresh decompressed copy of the asset at exactly `path`; nullopt when no
  // stored path is equal or its bytes do not decompress.
  std::optional<std::string> get(std::string_view path) const override;
  // Every entry with its stored, still compressed, bytes.
  const Assets& iterate() const { return assets_; }
  // The global hashes followed by those of the page at `path`.
  std::vector<std::string_view> page_hashes(std::string_view path) const;

 private:
  Assets assets_;
  std::vector<std::string_view> global_hashes_;
  PageHashes page_hashes_;
};

// The table built into the program: "/index.html", the stub page.
EmbeddedAssetTable embedded_asset_table();

}  // namespace talvo
