#include "channel/answer_value.hpp"

#include <cstring>
#include <string>

namespace shell::channel {

JSCValue* answer_value(JSCContext* ctx, FrameKind kind, std::string_view payload) {
  switch (kind) {
    case FrameKind::json: {
      const std::string text(payload);  // the parser wants a terminated text
      return jsc_value_new_from_json(ctx, text.c_str());
    }
    case FrameKind::bytes: {
      JSCValue* array = jsc_value_new_typed_array(ctx, JSC_TYPED_ARRAY_UINT8, payload.size());
      gsize length = 0;
      void* data = jsc_value_typed_array_get_data(array, &length);
      if (data && length == payload.size() && !payload.empty())
        std::memcpy(data, payload.data(), payload.size());
      return array;
    }
    default: {
      // One copy, straight from the frame or the mapped file into the string.
      GBytes* bytes = g_bytes_new_static(payload.data(), payload.size());
      JSCValue* text = jsc_value_new_string_from_bytes(ctx, bytes);
      g_bytes_unref(bytes);
      return text;
    }
  }
}

}  // namespace shell::channel
