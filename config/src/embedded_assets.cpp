/*
 * Serves pages held in memory as Brotli streams: a path is looked up in a map and its bytes are
 * unpacked afresh on each get, with nothing cached. The table also keeps hashes, some for every
 * page and some by path, which page_hashes joins into one list. An unknown path and an entry that
 * does not unpack both give nullopt, so a caller cannot tell them apart.
 */
#include "talvo_config/embedded_assets.h"

#include <cstdint>
#include <memory>

#include <brotli/decode.h>

#include <embedded/stub_index_html_br.h>

namespace talvo {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The whole of `stored` as one Brotli stream, or nullopt.
std::optional<std::string> decompress(std::string_view stored) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  std::size_t available_in = stored.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stored.data());
  std::uint8_t buffer[4096];
  while (true) {
    // The decoder keeps its place in the input by moving available_in and next_in, while the
    // output buffer starts empty in each round. A page of 10000 bytes comes out as 4096, 4096 and
    // 1808.
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The last round can yield bytes too, so the append comes before the result is looked at.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not one stream.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

EmbeddedAssetTable::EmbeddedAssetTable(Assets assets, std::vector<std::string_view> global_hashes,
                                       PageHashes page_hashes)
    : assets_(std::move(assets)),
      global_hashes_(std::move(global_hashes)),
      page_hashes_(std::move(page_hashes)) {}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view path) const {
  const auto found = assets_.find(path);
  if (found == assets_.end()) return std::nullopt;
  return decompress(found->second);
}

std::vector<std::string_view> EmbeddedAssetTable::page_hashes(std::string_view path) const {
  // A path without hashes of its own gets the global ones alone.
  std::vector<std::string_view> hashes = global_hashes_;
  if (const auto found = page_hashes_.find(path); found != page_hashes_.end()) {
    hashes.insert(hashes.end(), found->second.begin(), found->second.end());
  }
  return hashes;
}

EmbeddedAssetTable embedded_asset_table() {
  return EmbeddedAssetTable({{"/index.html", embedded::stub_index_html_br}}, {}, {});
}

}  // namespace talvo
