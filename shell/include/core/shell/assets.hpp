// The page files built into the executable, each a brotli stream, and the
// rules by which a request path of the app scheme finds one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct EmbeddedAsset {
  std::string_view key;  // "/index.html"
  std::span<const std::uint8_t> brotli;
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // The decompressed bytes of `key`, or nothing when the key is absent or
  // its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const EmbeddedAsset> entries() const { return assets_; }

 private:
  std::span<const EmbeddedAsset> assets_;
};

struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::vector<std::uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Serves one request path of an application page (the path part of the URL,
// still percent-encoded). `origin` is the page's own origin, sent back in
// Access-Control-Allow-Origin.
AssetResponse serve_asset(const AssetTable& table, std::string_view request_path, std::string_view origin);

// Request path -> first table key to try (the steps before the fallbacks).
std::string asset_key_for_path(std::string_view request_path);

// Content type for a served key and its bytes.
std::string asset_mime_type(std::string_view key, std::span<const std::uint8_t> bytes);

}  // namespace shell
