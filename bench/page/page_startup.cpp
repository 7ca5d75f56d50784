// Start-up with the built page's own files, whose document gets one inline
// console line ahead of its module script: splits kestrova's start-up into
// the shell's part (up to that line) and the page's own work after it.
#include <string>
#include <vector>

#include "../gtk/bench_page.hpp"
#include "context.hpp"
#include "host_builder.hpp"
#include "shell/app.hpp"
#include "shell/embedded.hpp"

int main() {
  shell::Builder builder = kestrova::host_builder();

  const shell::AssetTable built = shell::embedded_assets();
  auto index = built.get("/index.html");
  std::string html;
  if (index) html.assign(index->begin(), index->end());
  const auto head = html.find("<head>");
  html.insert(head == std::string::npos ? 0 : head + 6, bench::kReadyScript);
  static std::vector<shell::EmbeddedAsset> entries;
  entries.push_back(bench::page_assets(html).entries().front());
  for (const auto& entry : built.entries()) {
    if (entry.key != "/index.html") entries.push_back(entry);
  }
  shell::Application app = builder.build(kestrova::build_generated_context(shell::AssetTable(entries)));
  app.run();
}
