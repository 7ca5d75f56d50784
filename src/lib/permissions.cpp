#include "permissions.hpp"

#include <utility>
#include <vector>

namespace kestrova {
namespace {

// Every command granted to the page of the window "main", by service. The
// grant is: core:default, core:window:allow-set-{title,theme,icon},
// cli:default, dialog:default, fs:allow-read-dir (paths "**/*"),
// http:default (the maker's site only), opener:default, os:allow-locale.
// Only os|locale of the OS service: the other values reach the page in its
// start-up script, without a command. The list is the permission set's own,
// macOS-only names such as set_as_help_menu_for_nsapp included: a granted
// command that no service provides is answered "not found", not refused.
using ServiceCommands = std::vector<std::pair<const char*, std::vector<const char*>>>;

ServiceCommands granted() {
  // clang-format off
  return {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "shell_version", "supports_multiple_windows", "version"}},
    {"cli", {"cli_matches"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"read_dir"}},
    {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"os", {"locale"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
      "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
      "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
      "primary_monitor", "scale_factor", "scene_identifier", "set_icon", "set_theme",
      "set_title", "theme", "title"}},
  };
  // clang-format on
}

// Commands whose grant carries a scope, and its number: the file-system
// permission is granted before the HTTP set, whose members follow in order.
constexpr std::pair<const char*, unsigned> kScoped[] = {
    {"plugin:fs|read_dir", 1},     {"plugin:http|fetch", 2},           {"plugin:http|fetch_cancel", 3},
    {"plugin:http|fetch_send", 4}, {"plugin:http|fetch_read_body", 5}, {"plugin:http|fetch_cancel_body", 6},
};

}  // namespace

shell::Acl main_window_acl(const std::string& site_host) {
  shell::Acl acl;
  for (const auto& [service, commands] : granted()) {
    for (const char* command : commands) {
      shell::ResolvedEntry entry;
      entry.windows = {"main"};
      entry.local = true;
      acl.allowed["plugin:" + std::string(service) + "|" + command] = {entry};
    }
  }
  for (const auto& [name, number] : kScoped) acl.allowed.at(name).front().scope = number;

  auto entry = [](const char* key, std::string value) {
    return shell::Json::object({{key, std::move(value)}});
  };
  acl.command_scopes[1].allow = {entry("path", "**/*")};
  for (unsigned n = 2; n <= 6; ++n) {
    acl.command_scopes[n].allow = {entry("url", "https://" + site_host + "/*")};
  }
  acl.global_scopes["opener"].allow = {entry("url", "mailto:*"), entry("url", "tel:*"),
                                       entry("url", "http://*"), entry("url", "https://*")};
  return acl;
}

}  // namespace kestrova
