// The shell as the host sets it up: the six platform services in their
// order and the host's command dispatcher. The executable and the start-up
// benchmarks build from this, so they measure the same start.
#pragma once

#include "handle_invoke.hpp"
#include "shell/app.hpp"
#include "shell/services.hpp"

inline shell::Builder host_builder() {
  shell::Builder builder;
  builder.plugin(shell::os_service())
      .plugin(shell::http_service())
      .plugin(shell::cli_service())
      .plugin(shell::dialog_service())
      .plugin(shell::fs_service())
      .plugin(shell::opener_service())
      .invoke_handler(kestrova::handle_invoke);
  return builder;
}
