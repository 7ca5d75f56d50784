// An answer frame's payload as the page receives it, made in the web process.
#pragma once

#include <jsc/jsc.h>

#include <string_view>

#include "core/frame_codec.hpp"

namespace shell::channel {

// `kind` json: the value the JSON text stands for; text and refusal: a
// string; bytes: a Uint8Array (copied: a typed array over memory that
// JavaScriptCore did not allocate aborts the web process). The host sends
// only valid UTF-8 text. Returns a new reference, which the caller owns
// (GObjectPtr<JSCValue>::adopt).
JSCValue* answer_value(JSCContext* ctx, FrameKind kind, std::string_view payload);

}  // namespace shell::channel
