// A page for the window benchmarks, compressed into an asset table at start.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "shell/assets.hpp"

namespace bench {

inline shell::AssetTable page_assets(const std::string& index_html) {
  static std::deque<std::vector<std::uint8_t>> streams;
  static std::vector<shell::EmbeddedAsset> entries;
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(index_html.size()) + 16);
  size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, index_html.size(),
                        reinterpret_cast<const std::uint8_t*>(index_html.data()), &size, out.data());
  out.resize(size);
  streams.push_back(std::move(out));
  entries.push_back({"/index.html", streams.back()});
  return shell::AssetTable(entries);
}

// Written to the console by every start-up benchmark page as its first act.
inline constexpr const char* kReadyScript = "<script>console.log('page script running')</script>";

}  // namespace bench
