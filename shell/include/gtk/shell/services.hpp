// The platform services an application may register on the builder. The
// built-in services (app, path, window, event, webview, resources, menu, tray,
// image) are added by Builder::build itself.
#pragma once

#include <memory>

#include "shell/service.hpp"

namespace shell::services {

std::unique_ptr<Service> os_service();
std::unique_ptr<Service> http_service();
std::unique_ptr<Service> cli_service();
std::unique_ptr<Service> dialog_service();
std::unique_ptr<Service> fs_service();
std::unique_ptr<Service> opener_service();

}  // namespace shell::services
