// Start-up of the shell exactly as the host starts it (the six services, the
// dispatcher, the built-in configuration), showing the same trivial page as
// bare_webview.
#include <string>

#include "bench_page.hpp"
#include "context.hpp"
#include "handle_invoke.hpp"
#include "shell/app.hpp"
#include "shell/services.hpp"

int main() {
  shell::Builder builder;
  builder.plugin(shell::os_service())
      .plugin(shell::http_service())
      .plugin(shell::cli_service())
      .plugin(shell::dialog_service())
      .plugin(shell::fs_service())
      .plugin(shell::opener_service())
      .invoke_handler(kestrova::handle_invoke);
  const std::string html = std::string("<!doctype html><title>shell</title>") + bench::kReadyScript;
  shell::Application app = builder.build(build_generated_context(bench::page_assets(html)));
  app.run();
}
