/*
 * Builds the full service list: the application's own services first, then the shell's built-ins,
 * then five placeholder services that only register a name.
 */
#include "services/builtin.hpp"

#include <utility>

namespace shell::services {

std::vector<std::unique_ptr<Service>> with_builtins(std::vector<std::unique_ptr<Service>> own) {
  std::vector<std::unique_ptr<Service>> all = std::move(own);
  all.push_back(app_service());
  all.push_back(path_service());
  all.push_back(window_service());
  all.push_back(event_service());
  for (const char* name : {"webview", "resources", "menu", "tray", "image"})
    all.push_back(inert_service(name));
  return all;
}

}  // namespace shell::services
