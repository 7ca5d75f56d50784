#include "shell/services.hpp"

namespace shell {
namespace {

class CliService final : public Service {
 public:
  std::string name() const override { return "cli"; }
  bool handle(const std::string&, Invoke&) override { return false; }
};

}  // namespace

std::unique_ptr<Service> cli_service() { return std::make_unique<CliService>(); }

}  // namespace shell
