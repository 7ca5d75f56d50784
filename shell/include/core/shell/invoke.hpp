// A command call from the page, as the bridge hands it to a service or to the
// application's own dispatcher, and the handle through which it is answered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// What a call carries: a JSON object with one key per argument, or raw bytes.
using InvokeBody = std::variant<Json, Bytes>;

// A successful answer: a JSON value, a text that reaches the page as a JSON
// string value (the application's own commands answer this way), or raw bytes.
struct TextReply {
  std::string text;
};
using InvokeResult = std::variant<Json, TextReply, Bytes>;

// Where an answer goes. `ok` false carries the rejection text in `result`
// as a TextReply.
using ReplySink = std::function<void(bool ok, InvokeResult result)>;

// Answers a call exactly once; later answers are ignored. A responder that is
// dropped unanswered rejects with a fixed text so the page never waits forever.
class Responder {
 public:
  Responder() = default;
  explicit Responder(ReplySink sink);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(Json value);
  void resolve_text(std::string text);
  void resolve_bytes(Bytes bytes);
  void reject(std::string text);
  bool answered() const { return !sink_; }

 private:
  void send(bool ok, InvokeResult result);
  ReplySink sink_;
};

// The scope entries that apply to one granted call: those of its command
// (by scope number) and the global ones of its service.
struct CallScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct Invoke {
  std::string command;  // the full name as the page sent it
  InvokeBody body = Json::object();
  std::map<std::string, std::string> headers;
  std::string window_label;
  std::string webview_label;
  CallScope scope;  // filled by the permission check for platform commands
  Responder responder;
};

// The application's own dispatcher: returns true when it recognised the
// command (and has answered), false otherwise (and has not).
using InvokeHandler = std::function<bool(Invoke&)>;

}  // namespace shell
