// The asset request-path rules over a small table compressed at start: any
// request path is served 200 with the bytes of a key that exists (the first
// of the fallbacks that does), or 500 when even the last fallback is missing.
#include <brotli/encode.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "shell/assets.hpp"
#include "utf8_reference.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sizes the buffer with BrotliEncoderMaxCompressedSize, compresses at default quality and window,
// then shrinks to the size written. A failed compression aborts through check, so every stream
// added with add is a real brotli stream.
Bytes brotli(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  Bytes out(size);
  check(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                              reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()),
        "brotli compression");
  // BrotliEncoderCompress has replaced size with the number of bytes it actually wrote.
  out.resize(size);
  return out;
}

// streams holds each key with its compressed bytes, in the order added. readable holds only the
// decoded text that the checks compare bodies against. table is built from entries once, in seal.
struct Table {
  std::vector<std::pair<std::string, Bytes>> streams;
  std::vector<shell::EmbeddedAsset> entries;
  std::map<std::string, std::string> readable;  // key -> decoded bytes
  shell::AssetTable table;

  void add(std::string key, std::string content) {
    readable[key] = content;
    streams.emplace_back(std::move(key), brotli(content));
  }
  // This key gets six plain bytes instead of a brotli stream and no readable entry. For the
  // checks, a request for it counts as missing and must be answered by a later fallback or by a
  // 500.
  void add_broken(std::string key) {
    streams.emplace_back(std::move(key), Bytes{'n', 'o', 't', ' ', 'b', 'r'});
  }
  // Must run after the last add: entries and table are built from whatever streams holds at that
  // moment.
  void seal() {
    for (const auto& [key, stream] : streams) entries.push_back({key, stream});
    table = shell::AssetTable(entries);
  }
};

// Created once before any input and kept for the whole run; each input picks one of the two.
Table* g_full;
Table* g_headless;  // no /index.html

// Both tables hold the same keys except /index.html. The keys cover a space and a literal %41,
// non-ASCII, U+FFFD, an uppercase extension, a bare "/" and one broken stream.
void fill(Table& t, bool with_index) {
  if (with_index) t.add("/index.html", "<!doctype html><title>index</title>");
  t.add("/assets/app.js", "console.log('app')");
  t.add("/assets/style.css", "body{}");
  t.add("/logo.png", std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR");
  t.add("/guide/index.html", "<p>guide</p>");
  t.add("/guide.html", "<p>guide page</p>");
  t.add("/caf\xC3\xA9.txt", "utf8 name");
  t.add("/a b/%41.js", "space");
  t.add("/\xEF\xBF\xBD.bin", "replacement char");
  t.add("/Upper.JS", "upper");
  t.add("/", "a key of just the slash");
  t.add_broken("/broken.js");
  t.seal();
}

// The request rules written out step by step.
std::string reference_key(std::string_view request) {
  // Only one trailing slash is dropped: "/guide/" becomes "/guide" and "//" becomes "/".
  if (!request.empty() && request.back() == '/') request.remove_suffix(1);
  std::string decoded;
  for (std::size_t i = 0; i < request.size(); ++i) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // A % followed by two hex digits becomes one byte, so "%41" gives 'A'. "%4" at the end or
    // "%zz" stay literal. i += 2 plus the loop's ++i step past both digits.
    if (request[i] == '%' && request.size() - i >= 3 && hex(request[i + 1]) && hex(request[i + 2])) {
      decoded += static_cast<char>(std::stoi(std::string(request.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += request[i];
    }
  }
  // Decoding can yield invalid UTF-8, for example a lone "%FF", which lossy turns into U+FFFD.
  std::string path = fuzzref::lossy(decoded);
  // Request "" or "/" ends up here as /index.html. "//" instead leaves "/", which yields the "/"
  // key.
  if (path.empty()) return "/index.html";
  // One leading slash is removed and one added back, so "a" and "/a" both give "/a" but "//a"
  // stays "//a".
  if (path[0] == '/') path.erase(0, 1);
  return "/" + path;
}

}  // namespace

// Both tables are built once here because fill compresses every file, which would be too slow per
// input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_full = new Table;
  g_headless = new Table;
  fill(*g_full, true);
  fill(*g_headless, false);
  return 0;
}

// The low bit of the first byte chooses the table; the remaining bytes are the request.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Table& t = (data[0] & 1) ? *g_headless : *g_full;
  const std::string_view request(reinterpret_cast<const char*>(data + 1), size - 1);

  // The key does not depend on the table, so it is checked against reference_key alone.
  const std::string key = shell::asset_key_for_path(request);
  check(key.starts_with("/"), "key starts with a slash");
  check(fuzzref::valid(key), "decoded key is valid UTF-8");
  check(key == reference_key(request), "key follows the request rules");

  // serve_asset gets the raw request, not the key, so it must derive the same key itself.
  const shell::AssetResponse response = shell::serve_asset(t.table, request, "app://localhost");
  check(response.headers.size() == 1 && response.headers[0].first == "Access-Control-Allow-Origin" &&
            response.headers[0].second == "app://localhost",
        "origin header on every answer");

  const std::string path = key.substr(1);
  // Fallbacks, tried in order: the key, then key.html, then key/index.html, then /index.html.
  // Request "/guide" has no exact key, so "/guide.html" wins over "/guide/index.html".
  const std::string candidates[] = {key, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    const auto it = t.readable.find(candidate);
    if (it == t.readable.end()) continue;
    // The first candidate that exists decides status, body and type; the later ones are not looked
    // at.
    check(response.status == 200, "a found key is served 200");
    check(std::string(response.body.begin(), response.body.end()) == it->second,
          "the body is the first existing fallback's file");
    const Bytes bytes(it->second.begin(), it->second.end());
    check(response.mime_type == shell::asset_mime_type(candidate, bytes), "content type");
    // Besides matching asset_mime_type, an .html candidate must be exactly text/html.
    if (candidate.ends_with(".html")) check(response.mime_type == "text/html", "html type");
    return 0;
  }
  // Only the headless table can leave every candidate unmatched, since /index.html is the last
  // fallback.
  check(&t == g_headless, "a table with /index.html always serves a file");
  check(response.status == 500 && response.body.empty(), "nothing found is a 500");
  return 0;
}
