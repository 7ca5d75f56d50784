// Start-up of the shell exactly as the host starts it (the six services, the
// dispatcher, the built-in configuration), showing the same trivial page as
// bare_webview.
#include <string>

#include "bench_page.hpp"
#include "context.hpp"
#include "host_builder.hpp"
#include "shell/app.hpp"

int main() {
  shell::Builder builder = kestrova::host_builder();
  const std::string html = std::string("<!doctype html><title>shell</title>") + bench::kReadyScript;
  shell::Application app = builder.build(kestrova::build_generated_context(bench::page_assets(html)));
  app.run();
}
