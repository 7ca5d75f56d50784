#include "shell/services.hpp"

namespace shell {
namespace {

class FsService final : public Service {
 public:
  std::string name() const override { return "fs"; }
  bool handle(const std::string&, Invoke&) override { return false; }
};

}  // namespace

std::unique_ptr<Service> fs_service() { return std::make_unique<FsService>(); }

}  // namespace shell
