#include "shell/services.hpp"

namespace shell {
namespace {

class OsService final : public Service {
 public:
  std::string name() const override { return "os"; }
  bool handle(const std::string&, Invoke&) override { return false; }
};

}  // namespace

std::unique_ptr<Service> os_service() { return std::make_unique<OsService>(); }

}  // namespace shell
