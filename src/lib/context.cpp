#include "context.hpp"

#include <cstdint>
#include <string>

#include "permissions.hpp"

namespace kestrova {
namespace {

constexpr const char* kProductName = KESTROVA_PRODUCT_NAME;
constexpr const char* kVersion = KESTROVA_VERSION;
constexpr const char* kSiteHost = KESTROVA_SITE_HOST;

constexpr std::uint8_t kWindowIcon[] = {
#include "window_icon.inc"
};
static_assert(sizeof kWindowIcon == std::size_t{32} * 32 * 4, "the window icon is 32 x 32 RGBA");

shell::Config make_config() {
  shell::Config config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = KESTROVA_IDENTIFIER;

  shell::WindowConfig main;  // every other setting keeps the shell's default
  main.label = "main";
  main.create = true;
  main.url = "index.html";
  main.title = kProductName;
  main.width = 800;
  main.height = 600;
  config.windows = {main};

  config.csp = std::nullopt;
  config.frontend_dist = "../dist";
  // The development URL and the bundle's icon names (macOS and Windows ones
  // among them) are the product's own settings, kept as given although this
  // build serves its page from the executable and installs its own icons.
  config.dev_url = "http://localhost:1420";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};

  shell::Json args = shell::Json::array();
  args.push_back({{"index", 1}, {"name", "left"}, {"takesValue", true}});
  args.push_back({{"index", 2}, {"name", "right"}, {"takesValue", true}});
  config.plugins = shell::Json::object();
  config.plugins["cli"] = {
      {"args", args}, {"description", "Kestrova - visually compare the contents of two directory trees"}};
  return config;
}

}  // namespace

shell::Context build_generated_context(shell::AssetTable assets) {
  shell::Context context;
  context.config = make_config();
  context.assets = assets;
  context.package.name = kProductName;
  context.package.version = shell::Version::parse(kVersion);
  context.package.authors = std::string("Harrowdyne - tools that show what changed - https://") + kSiteHost;
  context.package.description = KESTROVA_DESCRIPTION;
  context.acl = main_window_acl(kSiteHost);
  context.default_window_icon = {32, 32, {std::begin(kWindowIcon), std::end(kWindowIcon)}};
  return context;
}

}  // namespace kestrova
