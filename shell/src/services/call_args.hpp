// Reading a call's JSON arguments, with the refusal texts the page sees.
#pragma once

#include <optional>
#include <string>

#include "shell/invoke.hpp"

namespace shell::services {

inline std::string invalid_arg(const std::string& command, const std::string& key, const std::string& why) {
  return "invalid args `" + key + "` for command `" + command + "`: " + why;
}

inline const Json* arg(const Invoke& call, const std::string& key) {
  const auto* body = std::get_if<Json>(&call.body);
  if (!body || !body->is_object()) return nullptr;
  auto it = body->find(key);
  return it == body->end() ? nullptr : &*it;
}

// A required text argument; rejects the call and answers nothing when missing.
inline std::optional<std::string> required_text(const std::string& command, Invoke& call, const std::string& key) {
  const Json* v = arg(call, key);
  if (!v || v->is_null()) {
    call.responder.reject(invalid_arg(command, key, "command " + command + " missing required key " + key));
    return std::nullopt;
  }
  if (!v->is_string()) {
    call.responder.reject(invalid_arg(command, key, "expected a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

// The call's arguments as recorded (raw bytes are not recorded).
inline Json args_of(const Invoke& call) {
  const auto* body = std::get_if<Json>(&call.body);
  return body ? *body : Json::object();
}

}  // namespace shell::services
