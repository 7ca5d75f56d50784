/*
 * Serves one command, cli_matches, which parses the process's own command-line arguments against a
 * definition taken from the application's plugin configuration. setup() parses the definition
 * once, and a bad definition ends service setup with a ServiceInitError. Each call parses the
 * arguments again and resolves with the matches, or refuses with the parser's error text.
 */
#include <stdexcept>

#include "core/cli_parser.hpp"
#include "shell/args.hpp"
#include "shell/services.hpp"

namespace shell::services {
namespace {

class CliService final : public Service {
 public:
  std::string name() const override { return "cli"; }

  void setup(AppHandle& app) override {
    const Json& plugins = app.context().config.plugins;
    // With no plugins object or no "cli" key, the definition is parsed from null.
    Json config = plugins.is_object() && plugins.contains("cli") ? plugins["cli"] : Json(nullptr);
    try {
      definition_ = cli::parse_definition(config);
    } catch (const std::invalid_argument& e) {
      throw ServiceInitError(std::string("invalid command-line definition: ") + e.what());
    }
  }

  bool handle(const std::string& command, Invoke& call) override {
    if (command != "cli_matches") return false;
    auto argv = cli::program_arguments();
    std::string program = argv.empty() ? std::string() : cli::program_name(argv[0]);
    // argv[0] gives only the program name and the rest are the words parsed. With an empty argv,
    // both the program name and the word list are empty.
    std::vector<std::string> words(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
    auto outcome = cli::parse(definition_, program, words);
    if (!outcome.ok) throw Refusal("failed to parse arguments: " + outcome.error);
    call.responder.resolve(std::move(outcome.matches));
    return true;
  }

 private:
  cli::Definition definition_;
};

}  // namespace

std::unique_ptr<Service> cli_service() { return std::make_unique<CliService>(); }

}  // namespace shell::services
