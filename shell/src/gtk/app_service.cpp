// plugin:app|...: the application's identity.
#include <stdexcept>

#include "gtk/core_service.hpp"
#include "gtk/runtime.hpp"

namespace shell::gtk {

// A value of JSON null counts as missing here, because the lookup goes through optional_arg. The
// two failures give different messages: with {"name": 5}, the call fails with "expected a text,
// found number".
std::string text_arg(const Invoke& call, const char* key) {
  const Json* value = optional_arg(call, key);
  if (!value) {
    throw std::invalid_argument("invalid args `" + std::string(key) + "` for command `" + call.command +
                                "`: command " + call.command + " missing required key " + key);
  }
  if (!value->is_string()) {
    throw std::invalid_argument("invalid args `" + std::string(key) + "` for command `" + call.command +
                                "`: expected a text, found " + value->type_name());
  }
  return value->get<std::string>();
}

// Returns null when the body is bytes, or JSON that is not an object, or when the key is absent or
// holds JSON null. Otherwise it returns a pointer into call.body, which is only good while that
// body is left unchanged.
const Json* optional_arg(const Invoke& call, const char* key) {
  const auto* args = std::get_if<Json>(&call.body);
  if (!args || !args->is_object()) return nullptr;
  auto it = args->find(key);
  if (it == args->end() || it->is_null()) return nullptr;
  return &*it;
}

namespace {

constexpr const char* kShellVersion = "1.0.0";

class AppService final : public CoreService {
 public:
  explicit AppService(Runtime& rt) : rt_(rt) {}
  std::string name() const override { return "app"; }

  // Returns true once the call is answered. It returns false for any command it does not know, so
  // the dispatcher then rejects the call as not found. The context is read again on every call.
  bool handle(const std::string& command, Invoke& call) override {
    const Context& ctx = rt_.context();
    if (command == "name") {
      call.responder.resolve(ctx.package.name);
    } else if (command == "version") {
      call.responder.resolve(ctx.package.version.to_string());
    } else if (command == "identifier") {
      call.responder.resolve(ctx.config.identifier);
    } else if (command == "shell_version") {
      // A fixed text of the shell itself, separate from the package version answered by "version".
      call.responder.resolve(kShellVersion);
    } else if (command == "bundle_type") {
      call.responder.resolve(nullptr);
    } else if (command == "supports_multiple_windows") {
      call.responder.resolve(true);
    } else if (command == "register_listener" || command == "remove_listener") {
      // Both listener commands succeed with null; nothing is recorded or removed.
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  Runtime& rt_;
};

// Claims a service name but handles nothing. A call to it therefore gets "Command ... not found"
// instead of "plugin ... not found".
class InertService final : public CoreService {
 public:
  explicit InertService(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  bool handle(const std::string&, Invoke&) override { return false; }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<Service> app_core_service(Runtime& rt) { return std::make_unique<AppService>(rt); }
std::unique_ptr<Service> inert_core_service(const std::string& name) {
  return std::make_unique<InertService>(name);
}

}  // namespace shell::gtk
