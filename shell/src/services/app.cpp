// plugin:app|...: the application's identity.
#include "services/builtin.hpp"

namespace shell::services {

namespace {

// The version that shell_version reports, as written here.
constexpr const char* kShellVersion = "1.0.0";

class AppService final : public Service {
 public:
  std::string name() const override { return "app"; }
  void setup(AppHandle& app) override { app_ = &app; }

  // setup() must run before the first call, since app_ is dereferenced without a check. An unknown
  // command returns false and is not answered here.
  bool handle(const std::string& command, Invoke& call) override {
    const Context& ctx = app_->context();
    if (command == "name") {
      call.responder.resolve(ctx.package.name);
    } else if (command == "version") {
      call.responder.resolve(ctx.package.version.to_string());
    } else if (command == "identifier") {
      call.responder.resolve(ctx.config.identifier);
    } else if (command == "shell_version") {
      call.responder.resolve(kShellVersion);
    } else if (command == "supports_multiple_windows") {
      call.responder.resolve(true);
    } else if (command == "bundle_type" || command == "register_listener" || command == "remove_listener") {
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  AppHandle* app_ = nullptr;
};

// Has a name and no commands: handle() returns false for every call.
class InertService final : public Service {
 public:
  explicit InertService(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  bool handle(const std::string&, Invoke&) override { return false; }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<Service> app_service() { return std::make_unique<AppService>(); }
std::unique_ptr<Service> inert_service(const std::string& name) {
  return std::make_unique<InertService>(name);
}

}  // namespace shell::services
