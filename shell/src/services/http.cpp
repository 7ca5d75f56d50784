#include "shell/services.hpp"

namespace shell {
namespace {

class HttpService final : public Service {
 public:
  std::string name() const override { return "http"; }
  bool handle(const std::string&, Invoke&) override { return false; }
};

}  // namespace

std::unique_ptr<Service> http_service() { return std::make_unique<HttpService>(); }

}  // namespace shell
