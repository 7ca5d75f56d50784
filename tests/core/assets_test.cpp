/*
 * Tests the shell's page-asset layer. AssetTable finds brotli-compressed streams by key and
 * decodes them, asset_key_for_path turns a request path into a key, and asset_mime_type picks a
 * content type. serve_asset combines these into a response, falling back to the index page.
 * Fixture builds small tables from files compressed here. When HAVE_KESTROVA_ASSETS is defined,
 * the embedded page is also compared with the files under DIST_DIR.
 */
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef HAVE_KESTROVA_ASSETS
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "shell/embedded.hpp"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Compresses at default quality. The buffer starts at the encoder's worst-case bound and is cut
// down to the size the encoder writes back through `size`.
Bytes brotli(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  Bytes out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// Begins with the eight-byte PNG signature, so the content-type tests can detect it as an image
// regardless of its key's extension.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR-logo";

// A small page folder: owns the streams the table points into.
struct Fixture {
  std::vector<std::pair<std::string, Bytes>> files;
  std::vector<shell::EmbeddedAsset> entries;

  // Each call to table() clears and refills entries from files, so calling it twice never
  // duplicates entries.
  void add(std::string key, Bytes stream) { files.emplace_back(std::move(key), std::move(stream)); }
  shell::AssetTable table() {
    entries.clear();
    for (const auto& [key, stream] : files) entries.push_back({key, stream});
    return shell::AssetTable(entries);
  }
};

// The test page. broken.js holds raw text that is not a brotli stream, and café.txt has a two-byte
// UTF-8 name for percent-decoding.
Fixture page() {
  Fixture f;
  f.add("/index.html", brotli("<!doctype html>index"));
  f.add("/assets/app.js", brotli("console.log('app')"));
  f.add("/assets/style.css", brotli("body{}"));
  f.add("/logo.png", brotli(kPng));
  f.add("/guide/index.html", brotli("<p>guide</p>"));
  f.add("/caf\xC3\xA9.txt", brotli("utf8 name"));
  f.add("/broken.js", bytes_of("this is not a brotli stream"));
  return f;
}

// Every path answers 200. A path finds its exact key, the key with ".html" added, or the key with
// "/index.html" added. Anything else, including a stream that does not decode, gets the index
// page.
TEST(Assets, RequestPathsFindTheirFile) {
  Fixture f = page();
  shell::AssetTable table = f.table();
  struct Case {
    const char* path;
    std::string body;
    const char* mime;
  };
  const std::string index = "<!doctype html>index";
  const Case cases[] = {
      {"/", index, "text/html"},
      {"", index, "text/html"},
      {"/index.html", index, "text/html"},
      {"index.html", index, "text/html"},
      {"/index", index, "text/html"},         // + ".html"
      {"/assets/", index, "text/html"},       // last fallback
      {"/index%2Ehtml", index, "text/html"},  // decoded before lookup
      {"/INDEX.HTML", index, "text/html"},    // keys are case-sensitive
      {"/nowhere/at/all.js", index, "text/html"},
      {"/assets/app.js", "console.log('app')", "text/javascript"},
      {"/assets/app.js/", "console.log('app')", "text/javascript"},  // one "/" dropped
      {"/assets/style.css", "body{}", "text/css"},
      {"/logo.png", kPng, "image/png"},
      {"/guide", "<p>guide</p>", "text/html"},  // + "/index.html"
      {"/guide/", "<p>guide</p>", "text/html"},
      {"/caf%C3%A9.txt", "utf8 name", "text/plain"},
      {"/broken.js", index, "text/html"},  // undecodable counts as missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    shell::AssetResponse r = shell::serve_asset(table, c.path, "app://localhost");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), c.body);
    EXPECT_EQ(r.mime_type, c.mime);
  }
}

TEST(Assets, KeyForPath) {
  // An empty or single-slash path maps to /index.html, and a path without a leading slash gets
  // one. A single trailing slash is dropped before decoding, so %2F survives as a trailing slash.
  // A "%" not followed by two hex digits is kept literally.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"//", "/"},  // only one trailing and one leading "/" go
      {"/a/b/", "/a/b"},
      {"a/b", "/a/b"},
      {"/a%20b", "/a b"},
      {"/a%2fb", "/a/b"},
      {"/a%2F", "/a/"},    // the trailing "/" goes before decoding
      {"/100%", "/100%"},  // a "%" without two hex digits stays
      {"/%zz%4", "/%zz%4"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/%F0%9F%98%80", "/\xF0\x9F\x98\x80"},
      // Each maximal ill-formed subpart becomes one U+FFFD.
      {"/caf%E9", "/caf\xEF\xBF\xBD"},
      {"/%F0%9F%98", "/\xEF\xBF\xBD"},
      {"/%F0%9F%98x", "/\xEF\xBF\xBDx"},
      {"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%F4%90%80%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%E2%82", "/\xEF\xBF\xBD"},
      {"/%80a",
       "/\xEF\xBF\xBD"
       "a"},
  };
  for (const auto& [path, key] : cases) {
    EXPECT_EQ(shell::asset_key_for_path(path), key) << path;
  }
}

// Precedence: a .html key wins first, then a PNG, GIF, JPEG or WebP signature in the bytes, then
// other extensions matched without regard to case. Anything left is application/octet-stream. A
// PNG body under a .js key therefore reads as image/png.
TEST(Assets, ContentTypes) {
  const std::string gif = "GIF89a....";
  const std::string jpeg = "\xFF\xD8\xFF\xE0....";
  const std::string webp("RIFF\x10\0\0\0WEBPVP8 ", 16);
  struct Case {
    const char* key;
    std::string bytes;
    const char* mime;
  };
  const Case cases[] = {
      {"/a.html", kPng, "text/html"},  // the key decides first
      {"/logo", kPng, "image/png"},    // then the signature
      {"/logo.js", kPng, "image/png"},
      {"/anim.bin", gif, "image/gif"},
      {"/photo", jpeg, "image/jpeg"},
      {"/pic", webp, "image/webp"},
      {"/app.js", "export {}", "text/javascript"},  // then the extension
      {"/APP.JS", "export {}", "text/javascript"},
      {"/s.css", "a{}", "text/css"},
      {"/icon.svg", "<svg/>", "image/svg+xml"},
      {"/data.json", "{}", "application/json"},
      {"/INDEX.HTML", "<p>", "text/html"},
      {"/x.unknown", "?", "application/octet-stream"},
      {"/dir.d/noext", "?", "application/octet-stream"},
      {"/short.png", "\x89PN", "image/png"},  // too short for a signature
      {"/empty", "", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::asset_mime_type(c.key, bytes_of(c.bytes)), c.mime) << c.key;
  }
}

// Found files, images and fallbacks alike carry exactly one header: Access-Control-Allow-Origin,
// set to the origin passed to serve_asset.
TEST(Assets, OnlyTheOriginHeaderIsAdded) {
  Fixture f = page();
  shell::AssetTable table = f.table();
  for (const char* path : {"/", "/logo.png", "/missing"}) {
    shell::AssetResponse r = shell::serve_asset(table, path, "app://localhost");
    ASSERT_EQ(r.headers.size(), 1u) << path;
    EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(r.headers[0].second, "app://localhost");
  }
}

// When the fallback page itself does not decode, or the table is empty, the answer is 500 with an
// empty body, but the origin header is still sent. Files that do decode are still served.
TEST(Assets, NoIndexGives500WithTheOriginHeader) {
  Fixture f;
  f.add("/app.js", brotli("x"));
  f.add("/index.html", bytes_of("not brotli"));  // present but undecodable
  shell::AssetTable table = f.table();
  shell::AssetResponse r = shell::serve_asset(table, "/missing", "app://localhost");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(r.body.empty());
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].second, "app://localhost");
  EXPECT_EQ(shell::serve_asset(table, "/app.js", "o").status, 200);
  EXPECT_EQ(shell::serve_asset(shell::AssetTable(), "/", "o").status, 500);
}

// get returns a value only when the whole stream decodes with nothing left over. A stream cut by
// one byte, one with a byte appended, an empty one and garbage all count as absent, just like an
// unknown key or a key in the wrong case.
TEST(Assets, StreamsThatDoNotDecodeAreMissing) {
  Bytes good = brotli("hello, hello, hello");
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes trailing = good;
  trailing.push_back(0);
  Fixture f;
  f.add("/good", good);
  f.add("/truncated", truncated);
  f.add("/trailing", trailing);
  f.add("/empty", {});
  f.add("/garbage", bytes_of("\xff\xff\xff\xff"));
  shell::AssetTable table = f.table();
  ASSERT_TRUE(table.get("/good"));
  EXPECT_EQ(*table.get("/good"), bytes_of("hello, hello, hello"));
  for (const char* key : {"/truncated", "/trailing", "/empty", "/garbage", "/absent", "/GOOD"}) {
    EXPECT_FALSE(table.get(key)) << key;
  }
}

TEST(Assets, LargeFilesDecodeWhole) {
  // Highly compressible, so the output buffer must grow many times.
  std::string big;
  // Two hundred thousand lines drawn from only 97 distinct numbers, so the compressed stream is
  // far smaller than the text it decodes to.
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i % 97) + "\n";
  Fixture f;
  f.add("/big.txt", brotli(big));
  shell::AssetTable table = f.table();
  auto got = table.get("/big.txt");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, bytes_of(big));
}

#ifdef HAVE_KESTROVA_ASSETS
// Checks the real embedded table against DIST_DIR. Keys must be unique, each must decode to the
// file at that path, and the key count must equal the count of regular files. Entries must come
// sorted by key, and the main page files must get their expected types and bodies.
TEST(EmbeddedAssets, EveryStreamDecodesToItsFile) {
  namespace fs = std::filesystem;
  shell::AssetTable table = shell::embedded_assets();
  std::set<std::string> keys;
  std::vector<std::string> order;
  for (const shell::EmbeddedAsset& asset : table.entries()) {
    std::string key(asset.key);
    SCOPED_TRACE(key);
    EXPECT_TRUE(keys.insert(key).second);
    order.push_back(key);
    std::ifstream in(fs::path(DIST_DIR).concat(key), std::ios::binary);
    ASSERT_TRUE(in);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = table.get(key);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, file);
  }
  std::size_t on_disk = 0;
  // Counts regular files only, so directories under DIST_DIR do not add to the total compared with
  // the keys.
  for (const auto& e : fs::recursive_directory_iterator(DIST_DIR)) on_disk += e.is_regular_file();
  EXPECT_EQ(keys.size(), on_disk);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

  const std::pair<const char*, const char*> page[] = {
      {"/index.html", "text/html"},
      {"/assets/index-erfb5Q9r.js", "text/javascript"},
      {"/assets/index-tQKONCEz.css", "text/css"},
      {"/harrowdyne.png", "image/png"},
  };
  for (const auto& [key, mime] : page) {
    ASSERT_TRUE(keys.count(key)) << key;
    shell::AssetResponse r = shell::serve_asset(table, key, "o");
    EXPECT_EQ(r.mime_type, mime) << key;
    EXPECT_EQ(r.body, *table.get(key)) << key;
  }
  // The root path serves the decoded index page itself.
  EXPECT_EQ(shell::serve_asset(table, "/", "o").body, *table.get("/index.html"));
}
#endif

}  // namespace
