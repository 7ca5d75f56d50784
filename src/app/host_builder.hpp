// The shell as the host sets it up: the six platform services in their
// order and the host's command dispatcher. The executable and the start-up
// benchmarks build from this, so they measure the same start.
#pragma once

#include "handle_invoke.hpp"
#include "shell/app.hpp"
#include "shell/services.hpp"

namespace kestrova {

inline shell::Builder host_builder() {
  shell::Builder builder;
  builder.service(shell::services::os_service())
      .service(shell::services::http_service())
      .service(shell::services::cli_service())
      .service(shell::services::dialog_service())
      .service(shell::services::fs_service())
      .service(shell::services::opener_service())
      .invoke_handler(handle_invoke);
  return builder;
}

}  // namespace kestrova
