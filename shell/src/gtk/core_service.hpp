// Base of the services the shell itself provides.
#pragma once

#include <string>

#include "shell/service.hpp"

namespace shell::gtk {

class CoreService : public Service {
 public:
  // The main loop is up and GTK is initialised; before the windows exist.
  virtual void on_run() {}
};

// The argument `key` of a call as a text; throws with a clear message when it
// is missing or not a text.
std::string text_arg(const Invoke& call, const char* key);
// The optional argument `key`: null when absent.
const Json* optional_arg(const Invoke& call, const char* key);

}  // namespace shell::gtk
