// plugin:event|...: page listeners and events between the page and the host.
#include <stdexcept>

#include "gtk/core_service.hpp"
#include "gtk/runtime.hpp"

namespace shell::gtk {
namespace {

// {kind: "Any"} -> none; {kind: "Window"|"Webview"|..., label} -> label; a
// bare text is a label.
std::optional<std::string> target_label(const Json* target) {
  // No target means any target. A bare text is taken as the label, so "main" gives "main". An
  // object whose kind is not "Any" and which has no text label throws, for example {kind:
  // "Window"}.
  if (!target) return std::nullopt;
  if (target->is_string()) return target->get<std::string>();
  if (target->is_object()) {
    auto kind = target->find("kind");
    if (kind != target->end() && kind->is_string() && *kind == "Any") return std::nullopt;
    auto label = target->find("label");
    if (label != target->end() && label->is_string()) return label->get<std::string>();
  }
  throw std::invalid_argument("invalid args `target`: expected {kind, label}");
}

std::string event_name(const Invoke& call) {
  std::string event = text_arg(call, "event");
  // An empty name is refused even though the text itself passed text_arg.
  if (event.empty()) throw std::invalid_argument("invalid args `event`: the event name is empty");
  return event;
}

class EventService final : public CoreService {
 public:
  explicit EventService(Runtime& rt) : rt_(rt) {}
  std::string name() const override { return "event"; }

  bool handle(const std::string& command, Invoke& call) override {
    if (command == "listen") {
      const Json* handler = optional_arg(call, "handler");
      // Only an unsigned JSON integer is accepted, so a negative or fractional handler is refused.
      if (!handler || !handler->is_number_unsigned()) {
        throw std::invalid_argument("invalid args `handler` for command `listen`: expected a callback number");
      }
      PageListener listener;
      listener.event = event_name(call);
      listener.target_label = target_label(optional_arg(call, "target"));
      // The listener is tied to the calling page's view, so it can be dropped with that page.
      listener.webview_label = call.webview_label;
      listener.handler = handler->get<std::uint64_t>();
      // The page gets back the listener id, which it later passes as eventId to unlisten.
      call.responder.resolve(rt_.add_listener(std::move(listener)));
    } else if (command == "unlisten") {
      const Json* id = optional_arg(call, "eventId");
      if (!id || !id->is_number_unsigned()) {
        throw std::invalid_argument("invalid args `eventId` for command `unlisten`: expected a number");
      }
      // An id that matches no listener still succeeds.
      rt_.remove_listener(id->get<std::uint64_t>());
      call.responder.resolve(nullptr);
    } else if (command == "emit") {
      const Json* payload = optional_arg(call, "payload");
      // Without a target, every listener of the event is reached.
      rt_.emit(event_name(call), payload ? *payload : Json(nullptr));
      call.responder.resolve(nullptr);
    } else if (command == "emit_to") {
      const Json* payload = optional_arg(call, "payload");
      auto label = target_label(optional_arg(call, "target"));
      // A target of {kind: "Any"} becomes the empty label, which Runtime::emit treats as no
      // target. Listeners that gave no target receive the event whatever the label is.
      rt_.emit(event_name(call), payload ? *payload : Json(nullptr), label.value_or(""));
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  Runtime& rt_;
};

}  // namespace

std::unique_ptr<Service> event_core_service(Runtime& rt) { return std::make_unique<EventService>(rt); }

}  // namespace shell::gtk
