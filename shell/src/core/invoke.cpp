/*
 * Wraps a reply sink so that each call gets at most one answer. send() takes the sink out before
 * invoking it, so a second resolve or reject, including one made from inside the sink, does
 * nothing. A responder that is destroyed, or assigned over while still holding a sink, rejects
 * with a fixed text. Moving leaves the source without a sink, so that source answers nothing.
 */
#include "shell/invoke.hpp"

namespace shell {

Responder::Responder(ReplySink sink) : sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (sink_) send(false, TextReply{"the call was dropped without an answer"});
    sink_ = std::move(other.sink_);
    // Nulling the source ensures its destructor finds no sink and sends no second answer.
    other.sink_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) send(false, TextReply{"the call was dropped without an answer"});
}

void Responder::send(bool ok, InvokeResult result) {
  if (!sink_) return;
  ReplySink sink = std::move(sink_);
  sink_ = nullptr;
  sink(ok, std::move(result));
}

void Responder::resolve(Json value) { send(true, std::move(value)); }
void Responder::resolve_text(std::string text) { send(true, TextReply{std::move(text)}); }
void Responder::resolve_bytes(Bytes bytes) { send(true, std::move(bytes)); }
void Responder::reject(std::string text) { send(false, TextReply{std::move(text)}); }

}  // namespace shell
