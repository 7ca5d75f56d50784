// The HTTP client service with options that tests set; the registered
// service (shell::http_service) takes the build's defaults.
#pragma once

#include <memory>
#include <string>

#include "shell/service.hpp"

namespace shell::services {

struct HttpOptions {
  // A CA certificate file trusted besides the system's store.
  std::string extra_ca_file;
};

std::unique_ptr<Service> make_http_service(HttpOptions options);

}  // namespace shell::services
