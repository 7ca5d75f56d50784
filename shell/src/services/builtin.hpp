// The services the shell itself provides, added by the builder to every
// application.
#pragma once

#include <memory>
#include <string>

#include "shell/service.hpp"

namespace shell::gtk {
class Runtime;
}

namespace shell::services {

class BuiltinService : public Service {
 public:
  // The main loop is up and GTK is initialised; before the windows exist.
  virtual void on_run() {}
};

std::unique_ptr<Service> app_service(gtk::Runtime& rt);
std::unique_ptr<Service> path_service(gtk::Runtime& rt);
std::unique_ptr<Service> window_service(gtk::Runtime& rt);
std::unique_ptr<Service> event_service(gtk::Runtime& rt);
// Registered so the granted names resolve, without commands of their own yet.
std::unique_ptr<Service> inert_service(const std::string& name);

}  // namespace shell::services
