// Reading a call's JSON arguments: the one argument reader of the platform
// services.
//
// A service's error convention, two paths:
// - In handle(), before the call is answered, a service refuses by throwing:
//   `throw Refusal(text)`, or `throw bad_arg(...)` for a missing or ill-typed
//   argument. serve_or_reject, which every call passes through, turns the
//   exception into the call's rejection with its text (shell/service.hpp).
// - Once handle() has returned, from a callback that answers later, nothing
//   catches: the failure goes through refuse_later(responder, text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/acl.hpp"
#include "shell/invoke.hpp"
#include "shell/service.hpp"

namespace shell::services {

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

// The argument `key` as a string; refuses the call when it is missing or of
// another type.
inline std::string text_arg(const Invoke& call, const std::string& key) {
  const Json* value = optional_arg(call, key);
  if (!value) throw bad_arg(call, key, "command " + command_name(call) + " missing required key " + key);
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

}  // namespace shell::services
