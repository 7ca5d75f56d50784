#include "shell/services.hpp"

namespace shell {
namespace {

class OpenerService final : public Service {
 public:
  std::string name() const override { return "opener"; }
  bool handle(const std::string&, Invoke&) override { return false; }
};

}  // namespace

std::unique_ptr<Service> opener_service() { return std::make_unique<OpenerService>(); }

}  // namespace shell
