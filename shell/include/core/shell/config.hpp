// The configuration record an application is started with. Built once, then
// only read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/acl.hpp"
#include "shell/assets.hpp"
#include "shell/invoke.hpp"

namespace shell {

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre;                                // after "-", empty when none
  std::string build;                              // after "+", empty when none
  static Version parse(const std::string& text);  // throws std::invalid_argument
  std::string to_string() const;
};

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // an application page
  std::string title;
  int width = 800, height = 600;
  std::optional<int> x, y;
  bool center = false;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true, visible = true, decorations = true;
  bool transparent = false, shadow = true;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false, accept_first_mouse = false;
  bool drag_drop_enabled = true, zoom_hotkeys_enabled = false;
  std::optional<std::string> theme;  // "light" / "dark"; unset follows the system
  bool incognito = false, javascript_disabled = false, allow_link_preview = true;
  bool use_https_scheme = false, browser_extensions_enabled = false;
};

struct PackageInfo {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
};

struct Icon {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // row by row from the top
};

struct Config {
  std::string product_name;
  std::string version;     // as written, "0.7.1"
  std::string identifier;  // reverse-domain
  std::vector<WindowConfig> windows;
  std::optional<std::string> csp;  // none: no header is added
  std::string frontend_dist;       // build section, informational
  std::string dev_url;
  std::vector<std::string> bundle_icons;
  Json plugins = Json::object();  // per-service configuration by service name
};

struct Context {
  Config config;
  AssetTable assets;
  PackageInfo package;
  Icon default_window_icon;
  Acl acl;
};

}  // namespace shell
