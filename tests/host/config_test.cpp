/*
 * Checks the context returned by the generated-context builder: its identity fields, main window,
 * CLI plugin definition, icon, embedded assets and ACL, and Version parsing against valid and
 * invalid texts. dump folds every field that can vary into one JSON value, so two builds can be
 * compared with a single EXPECT_EQ. site_host pulls the host out of one HTTP scope, so the author
 * text and the scope are checked against the same value without hardcoding it here.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "context.hpp"
#include "core/cli_parser.hpp"

namespace {

using shell::Json;

// Everything of a record that can differ, as one comparable value.
Json dump(const shell::Context& c) {
  // Each window becomes a positional array. For the optional x, y and theme, only whether they are
  // present is recorded.
  Json windows = Json::array();
  for (const auto& w : c.config.windows) {
    windows.push_back({w.label, w.create, w.url, w.title, w.width, w.height, w.x.has_value(), w.y.has_value(),
                       w.center, w.resizable, w.decorations, w.focus, w.theme.has_value()});
  }
  Json allowed = Json::object();
  for (const auto& [name, entries] : c.acl.allowed) {
    for (const auto& e : entries) {
      // operator[] turns a missing name into an array on the first push_back. A missing scope is
      // stored as JSON null.
      allowed[name].push_back(
          {e.scope ? Json(*e.scope) : Json(), e.windows, e.webviews, e.local, e.remote_url_pattern});
    }
  }
  Json scopes = Json::object();
  // Numeric command scope keys are turned into strings so they can share one JSON object with the
  // named global scopes.
  for (const auto& [n, s] : c.acl.command_scopes) scopes[std::to_string(n)] = {s.allow, s.deny};
  for (const auto& [n, s] : c.acl.global_scopes) scopes[n] = {s.allow, s.deny};
  return {c.config.product_name,
          c.config.version,
          c.config.identifier,
          windows,
          c.config.csp.has_value(),
          c.config.frontend_dist,
          c.config.dev_url,
          c.config.bundle_icons,
          c.config.plugins,
          c.package.name,
          c.package.version.to_string(),
          c.package.authors,
          c.package.description,
          c.default_window_icon.width,
          c.default_window_icon.height,
          c.default_window_icon.rgba,
          allowed,
          scopes,
          c.acl.denied.size()};
}

// The build chooses the maker's host; the HTTP scope is where it shows.
std::string site_host(const shell::Context& c) {
  // Command scope 2 is expected to hold at least one allow entry with a "url" member. Each .at
  // throws if it is absent, which fails the calling test.
  std::string url = c.acl.command_scopes.at(2).allow.at(0).at("url");
  EXPECT_TRUE(url.starts_with("https://") && url.ends_with("/*")) << url;
  std::string host = url.substr(8, url.size() - 10);
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(host.find('/'), std::string::npos);
  return host;
}

TEST(Config, Identity) {
  const shell::Context c = kestrova::build_generated_context({});
  EXPECT_EQ(c.config.product_name, "Kestrova");
  EXPECT_EQ(c.config.version, "0.7.1");
  EXPECT_EQ(c.config.identifier, "com.harrowdyne.kestrova");
  EXPECT_EQ(c.package.name, "Kestrova");
  EXPECT_EQ(c.package.version.major, 0u);
  EXPECT_EQ(c.package.version.minor, 7u);
  EXPECT_EQ(c.package.version.patch, 1u);
  EXPECT_TRUE(c.package.version.pre.empty());
  EXPECT_TRUE(c.package.version.build.empty());
  EXPECT_EQ(c.package.version.to_string(), "0.7.1");
  EXPECT_EQ(c.package.description, "Visually compare the contents of two directory trees");
  EXPECT_NE(c.package.authors.find("Harrowdyne"), std::string::npos);
  // The author text must carry the same host that the HTTP scope admits, so changing one without
  // the other fails here.
  EXPECT_NE(c.package.authors.find("https://" + site_host(c)), std::string::npos);
  EXPECT_EQ(c.package.authors.find('\n'), std::string::npos);
  EXPECT_FALSE(c.config.csp);
}

TEST(Config, MainWindow) {
  const shell::Context c = kestrova::build_generated_context({});
  ASSERT_EQ(c.config.windows.size(), 1u);
  const shell::WindowConfig& w = c.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Kestrova");
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_FALSE(w.x || w.y || w.min_width || w.min_height || w.max_width || w.max_height);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.fullscreen || w.maximized);
  EXPECT_TRUE(w.focus && w.visible && w.decorations && w.shadow && w.drag_drop_enabled);
  EXPECT_FALSE(w.transparent || w.always_on_top || w.zoom_hotkeys_enabled || w.incognito);
  EXPECT_FALSE(w.theme);
}

TEST(Config, CommandLineDefinition) {
  const shell::Context c = kestrova::build_generated_context({});
  const Json expected = {
      {"cli",
       {{"args", Json::array({{{"index", 1}, {"name", "left"}, {"takesValue", true}},
                              {{"index", 2}, {"name", "right"}, {"takesValue", true}}})},
        {"description", "Kestrova - visually compare the contents of two directory trees"}}}};
  EXPECT_EQ(c.config.plugins, expected);
}

TEST(Config, CommandLineDefinitionIsAcceptedByTheParser) {
  const shell::Context c = kestrova::build_generated_context({});
  // The plugin JSON checked above must also be readable by the CLI parser. Positional arguments
  // appear in brackets in the usage line, in index order.
  const shell::cli::Definition def = shell::cli::parse_definition(c.config.plugins["cli"]);
  ASSERT_EQ(def.args.size(), 2u);
  EXPECT_EQ(def.args[0].name, "left");
  EXPECT_EQ(def.args[1].name, "right");
  EXPECT_EQ(shell::cli::usage_line(def, "kestrova"), "Usage: kestrova [left] [right]");
}

TEST(Config, PackagingAndIcon) {
  const shell::Context c = kestrova::build_generated_context({});
  EXPECT_EQ(c.config.frontend_dist, "../dist");
  EXPECT_EQ(c.config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(c.default_window_icon.width, 32u);
  EXPECT_EQ(c.default_window_icon.height, 32u);
  // 4096 bytes is 32 × 32 pixels × 4 RGBA channels. The alpha of pixel (x, y) is therefore at
  // (y·32+x)·4+3: 2115 for the centre and 3 for the top-left corner.
  ASSERT_EQ(c.default_window_icon.rgba.size(), 4096u);
  // Opaque in the middle, transparent in the rounded-off corner.
  EXPECT_EQ(c.default_window_icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
  EXPECT_EQ(c.default_window_icon.rgba[3], 0);
}

TEST(Config, CarriesTheAssetsAndTheAcl) {
  static const std::uint8_t stream[] = {0x3b};
  static const shell::EmbeddedAsset entries[] = {{"/index.html", stream}};
  // The entries are static because the data() check below requires the context's table to point at
  // this same array, so the array must outlive the context.
  const shell::Context c = kestrova::build_generated_context(shell::AssetTable(entries));
  ASSERT_EQ(c.assets.entries().size(), 1u);
  EXPECT_EQ(c.assets.entries().data(), entries);
  // The ACL is expected to hold exactly 108 allowed-command names, so adding or removing a
  // permission changes this count.
  EXPECT_EQ(c.acl.allowed.size(), 108u);
  EXPECT_EQ(c.acl.command_scopes.at(2).allow.at(0), (Json{{"url", "https://" + site_host(c) + "/*"}}));
}

TEST(Config, SameRecordOnEveryCall) {
  // Two independent builds must give equal dumps, so no field may depend on state that differs
  // between calls.
  EXPECT_EQ(dump(kestrova::build_generated_context({})), dump(kestrova::build_generated_context({})));
}

TEST(Version, Parse) {
  struct Case {
    const char* text;
    unsigned major, minor, patch;
    const char* pre;
    const char* build;
  };
  // Each case must split into its parts and print back to exactly the input text. The last case is
  // the largest value that fits an unsigned 32-bit part.
  const Case cases[] = {
      {"0.7.1", 0, 7, 1, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0+build.5", 1, 0, 0, "", "build.5"},
      {"1.0.0-rc-1+sha.0abc", 1, 0, 0, "rc-1", "sha.0abc"},
      {"4294967295.0.0", 4294967295u, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const shell::Version v = shell::Version::parse(c.text);
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
    EXPECT_EQ(v.patch, c.patch);
    EXPECT_EQ(v.pre, c.pre);
    EXPECT_EQ(v.build, c.build);
    EXPECT_EQ(v.to_string(), c.text);
  }
  // Each text breaks one rule: it has other than three numeric parts, a leading zero, an empty or
  // numeric-with-leading-zero pre-release identifier, an empty suffix, a space, surrounding
  // whitespace, or a part one past the 32-bit limit. Every one must throw invalid_argument.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1..3", "-1.2.3", "1.2.3-", "1.2.3+",
                          "1.2.3-a..b", "1.2.3-01", "1.2.3-a b", "4294967296.0.0", " 1.2.3", "1.2.3 "}) {
    EXPECT_THROW(shell::Version::parse(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
