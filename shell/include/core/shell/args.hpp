// Reading a call's JSON arguments and refusing a call: the one argument
// reader of the platform services and of the application's own dispatcher.
//
// A service's error convention, two paths:
// - In handle(), before the call is answered, a service refuses by throwing:
//   `throw Refusal(text)`, or `throw bad_arg(...)` for a missing or ill-typed
//   argument. serve_or_reject, which every call passes through, turns the
//   exception into the call's rejection with its text (below).
// - Once handle() has returned, from a callback that answers later, nothing
//   catches: the failure goes through refuse_later(responder, text).
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/acl.hpp"
#include "shell/invoke.hpp"

namespace shell {

// A call refused with `text`. Thrown by a service before it answers; the
// text is kept whole, NUL bytes of a path included.
class Refusal : public std::exception {
 public:
  explicit Refusal(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
};

// Runs `serve` (a service's handle, or the application's dispatcher) on
// `call`. An exception it throws before the call is answered becomes the
// call's rejection, with the exception's text; the call then counts as served.
template <typename Serve>
bool serve_or_reject(Invoke& call, Serve&& serve) {
  try {
    return serve();
  } catch (const Refusal& e) {
    if (!call.responder.answered()) call.responder.reject(e.text());
  } catch (const std::exception& e) {
    if (!call.responder.answered()) call.responder.reject(e.what());
  }
  return true;
}

// The refusal of a call that is answered after handle() has returned.
inline void refuse_later(Responder& responder, const std::string& text) { responder.reject(text); }

// The command as its service knows it: "basename" for "plugin:path|basename".
inline std::string command_name(const Invoke& call) {
  auto named = parse_service_command(call.command);
  return named ? named->command : call.command;
}

// "invalid args `<key>` for command `<command>`: <why>"
inline Refusal bad_arg(const Invoke& call, std::string_view key, std::string_view why) {
  return Refusal("invalid args `" + std::string(key) + "` for command `" + command_name(call) +
                 "`: " + std::string(why));
}

// The argument `key`; nullptr when it is absent or null.
inline const Json* optional_arg(const Invoke& call, const std::string& key) {
  const auto* body = std::get_if<Json>(&call.body);
  if (!body || !body->is_object()) return nullptr;
  auto it = body->find(key);
  return it == body->end() || it->is_null() ? nullptr : &*it;
}

// The refusal of a call that lacks the argument `key`.
inline Refusal missing_arg(const Invoke& call, const std::string& key) {
  const std::string command = command_name(call);
  if (std::holds_alternative<Bytes>(call.body)) {
    return bad_arg(
        call, key,
        "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload");
  }
  return bad_arg(call, key, "command " + command + " missing required key " + key);
}

// The argument `key` as sent, null included; refuses the call when it is
// absent.
inline const Json& sent_arg(const Invoke& call, const std::string& key) {
  const auto* body = std::get_if<Json>(&call.body);
  if (!body || !body->is_object()) throw missing_arg(call, key);
  auto it = body->find(key);
  if (it == body->end()) throw missing_arg(call, key);
  return *it;
}

// The argument `key` as a string; refuses the call when it is missing or of
// another type.
inline std::string text_arg(const Invoke& call, const std::string& key) {
  const Json* value = optional_arg(call, key);
  if (!value) throw missing_arg(call, key);
  if (!value->is_string()) throw bad_arg(call, key, "expected a string");
  return value->get<std::string>();
}

// The argument `key` as a list of strings.
inline std::vector<std::string> text_list_arg(const Invoke& call, const std::string& key) {
  const Json* value = optional_arg(call, key);
  if (!value || !value->is_array()) throw bad_arg(call, key, "expected a list of strings");
  std::vector<std::string> out;
  for (const Json& item : *value) {
    if (!item.is_string()) throw bad_arg(call, key, "expected a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The argument `key` as a number.
inline double number_arg(const Invoke& call, const std::string& key) {
  const Json* value = optional_arg(call, key);
  if (!value || !value->is_number()) throw bad_arg(call, key, "expected a number");
  return value->get<double>();
}

// The call's arguments as recorded (raw bytes are not recorded).
inline Json args_of(const Invoke& call) {
  const auto* body = std::get_if<Json>(&call.body);
  return body ? *body : Json::object();
}

}  // namespace shell
