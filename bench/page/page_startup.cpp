// Start-up with the built page's own files, whose document gets one inline
// console line ahead of its module script: splits kestrova's start-up into
// the shell's part (up to that line) and the page's own work after it.
#include <string>
#include <vector>

#include "../gtk/bench_page.hpp"
#include "context.hpp"
#include "handle_invoke.hpp"
#include "shell/app.hpp"
#include "shell/embedded.hpp"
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

  const shell::AssetTable built = shell::embedded_assets();
  auto index = built.get("/index.html");
  std::string html(index ? index->begin() : std::vector<std::uint8_t>{}.begin(),
                   index ? index->end() : std::vector<std::uint8_t>{}.end());
  const auto head = html.find("<head>");
  html.insert(head == std::string::npos ? 0 : head + 6, bench::kReadyScript);
  static std::vector<shell::EmbeddedAsset> entries;
  entries.push_back(bench::page_assets(html).entries().front());
  for (const auto& entry : built.entries()) {
    if (entry.key != "/index.html") entries.push_back(entry);
  }
  shell::Application app = builder.build(build_generated_context(shell::AssetTable(entries)));
  app.run();
}
