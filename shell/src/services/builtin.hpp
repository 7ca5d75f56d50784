// The services the shell itself provides, which the builder registers on
// every application after the application's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/service.hpp"

namespace shell::services {

// `own` (the application's services) followed by the built-in ones: app,
// path, window, event, and the granted names without commands of their own
// yet (webview, resources, menu, tray, image), in that order. Every runtime's
// services are made this way.
std::vector<std::unique_ptr<Service>> with_builtins(std::vector<std::unique_ptr<Service>> own);

std::unique_ptr<Service> app_service();
std::unique_ptr<Service> path_service();
std::unique_ptr<Service> window_service();
std::unique_ptr<Service> event_service();
// Registered so the granted names resolve.
std::unique_ptr<Service> inert_service(const std::string& name);

}  // namespace shell::services
