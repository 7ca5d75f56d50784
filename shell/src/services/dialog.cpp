#include "shell/services.hpp"

namespace shell {
namespace {

class DialogService final : public Service {
 public:
  std::string name() const override { return "dialog"; }
  bool handle(const std::string&, Invoke&) override { return false; }
};

}  // namespace

std::unique_ptr<Service> dialog_service() { return std::make_unique<DialogService>(); }

}  // namespace shell
