/*
 * Serves the application's embedded, Brotli-compressed assets for a request path. serve_asset
 * turns the path into a lookup key with asset_key_for_path and tries that key and three fallbacks
 * against the AssetTable, whose get decompresses the matching entry on every lookup. It then picks
 * a MIME type from the file's leading bytes or from its extension. Every response carries an
 * Access-Control-Allow-Origin header for the given origin.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "shell/utf8.hpp"

namespace shell {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;

  // The buffer starts at four times the compressed size, and at least 1024 bytes, so a 300-byte
  // stream begins with 1200 bytes. It doubles whenever the decoder has filled it.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size() * 4, 1024));
  std::size_t total = 0;
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  for (;;) {
    if (total == out.size()) out.resize(out.size() * 2);
    std::uint8_t* next_out = out.data() + total;
    std::size_t avail_out = out.size() - total;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // The decoder reports what is left of the buffer, so total is recomputed from avail_out after
    // each call rather than added up.
    total = out.size() - avail_out;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // A stored stream is complete: running out of input before its end, a
    // corrupt stream, or bytes after its end all make it unusable.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    out.resize(total);
    return out;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters are needed after the "%": "a%2Fb" becomes "a/b", while "%zz" and a "%4" at
    // the end are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view sig, std::size_t at = 0) {
  if (bytes.size() < at + sig.size()) return false;
  return std::memcmp(bytes.data() + at, sig.data(), sig.size()) == 0;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  // A handful of entries: a scan costs nothing next to the decompression.
  for (const EmbeddedAsset& asset : assets_) {
    // A key whose stream fails to decompress gives nullopt, just like a missing key, so
    // serve_asset moves on to its next candidate.
    if (asset.key == key) return decompress(asset.brotli);
  }
  return std::nullopt;
}

std::string asset_key_for_path(std::string_view request_path) {
  // Only one trailing slash and one leading slash are removed: "/docs/" gives "/docs", and "" or
  // "/" gives "/index.html". Decoding comes before the UTF-8 repair, so percent-encoded bytes are
  // checked too.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = utf8::lossy(percent_decode(request_path));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  return "/" + path;
}

std::string asset_mime_type(std::string_view key, std::span<const std::uint8_t> bytes) {
  // The .html check comes before content sniffing, so an HTML file is never typed by its bytes.
  if (key.ends_with(".html")) return "text/html";

  // Only signatures that no text file can start with.
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) {
    return "image/gif";
  }
  if (starts_with_bytes(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  // A WebP file starts with "RIFF" and a four-byte size, followed by "WEBP" at offset 8.
  if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8)) {
    return "image/webp";
  }
  if (starts_with_bytes(bytes, "wOFF")) return "font/woff";
  if (starts_with_bytes(bytes, "wOF2")) return "font/woff2";

  // With no "/" in the key, rfind gives npos, and npos + 1 wraps to 0, so the whole key is the
  // name. Only the last extension counts and case is ignored: "style.CSS" gives text/css, and
  // "a.tar.gz" gives application/octet-stream.
  std::string_view name = key.substr(key.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kByExtension{{
      {"js", "text/javascript"},   {"mjs", "text/javascript"},   {"css", "text/css"},
      {"html", "text/html"},       {"htm", "text/html"},         {"json", "application/json"},
      {"map", "application/json"}, {"txt", "text/plain"},        {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"gif", "image/gif"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"webp", "image/webp"},       {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},         {"wasm", "application/wasm"}, {"xml", "application/xml"},
      {"pdf", "application/pdf"},
  }};
  const std::string ext = lower(name.substr(dot + 1));
  for (const auto& [e, type] : kByExtension) {
    if (e == ext) return std::string(type);
  }
  return "application/octet-stream";
}

AssetResponse serve_asset(const AssetTable& table, std::string_view request_path, std::string_view origin) {
  AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));

  const std::string key = asset_key_for_path(request_path);
  const std::string_view path = std::string_view(key).substr(1);
  // For "/about" the candidates are "/about", "/about.html", "/about/index.html" and finally
  // "/index.html", so an unknown path falls back to the index page.
  const std::array<std::string, 4> candidates{
      key,
      "/" + std::string(path) + ".html",
      "/" + std::string(path) + "/index.html",
      "/index.html",
  };
  for (const std::string& candidate : candidates) {
    if (auto bytes = table.get(candidate)) {
      response.mime_type = asset_mime_type(candidate, *bytes);
      response.body = std::move(*bytes);
      return response;
    }
  }
  // Reached only when even /index.html is missing or cannot be decompressed; the body stays empty.
  response.status = 500;
  response.mime_type = "text/plain";
  return response;
}

}  // namespace shell
