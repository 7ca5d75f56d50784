// plugin:event|...: page listeners and events between the page and the host.
#include "services/builtin.hpp"
#include "shell/args.hpp"

namespace shell::services {
namespace {

// {kind: "Any"} -> none; {kind: "Window"|"Webview"|..., label} -> label; a
// bare text is a label.
std::optional<std::string> target_label(const Invoke& call) {
  // A target that is an object but has neither kind "Any" nor a string label is refused, and so is
  // a number or a boolean. For example, {kind: "Window"} is refused, while {kind: "Any", label:
  // "x"} means no label, because kind is checked first.
  const Json* target = optional_arg(call, "target");
  if (!target) return std::nullopt;
  if (target->is_string()) return target->get<std::string>();
  if (target->is_object()) {
    auto kind = target->find("kind");
    if (kind != target->end() && kind->is_string() && *kind == "Any") return std::nullopt;
    auto label = target->find("label");
    if (label != target->end() && label->is_string()) return label->get<std::string>();
  }
  throw bad_arg(call, "target", "expected {kind, label}");
}

std::string event_name(const Invoke& call) {
  std::string event = text_arg(call, "event");
  // A missing or non-string event is refused by text_arg, and an empty name is refused here.
  if (event.empty()) throw bad_arg(call, "event", "the event name is empty");
  return event;
}

class EventService final : public Service {
 public:
  std::string name() const override { return "event"; }
  void setup(AppHandle& app) override { app_ = &app; }

  bool handle(const std::string& command, Invoke& call) override {
    if (command == "listen") {
      const Json* handler = optional_arg(call, "handler");
      // The handler must be a non-negative integer. The listener also records the webview label of
      // the calling view.
      if (!handler || !handler->is_number_unsigned()) {
        throw bad_arg(call, "handler", "expected a callback number");
      }
      PageListener listener;
      listener.event = event_name(call);
      listener.target_label = target_label(call);
      listener.webview_label = call.webview_label;
      listener.handler = handler->get<std::uint64_t>();
      // Resolves with the id that add_listener returns; unlisten later takes this id as eventId.
      call.responder.resolve(app_->add_listener(std::move(listener)));
    } else if (command == "unlisten") {
      const Json* id = optional_arg(call, "eventId");
      if (!id || !id->is_number_unsigned()) {
        throw bad_arg(call, "eventId", "expected a number");
      }
      app_->remove_listener(id->get<std::uint64_t>());
      call.responder.resolve(nullptr);
    } else if (command == "emit") {
      const Json* payload = optional_arg(call, "payload");
      // An absent or null payload is sent as null, and the event goes out without a target label.
      app_->emit(event_name(call), payload ? *payload : Json(nullptr));
      call.responder.resolve(nullptr);
    } else if (command == "emit_to") {
      const Json* payload = optional_arg(call, "payload");
      auto label = target_label(call);
      // The target is read before the event name, so a bad target is refused first. No target, or
      // kind "Any", gives an empty label.
      app_->emit(event_name(call), payload ? *payload : Json(nullptr), label.value_or(""));
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> event_service() { return std::make_unique<EventService>(); }

}  // namespace shell::services
