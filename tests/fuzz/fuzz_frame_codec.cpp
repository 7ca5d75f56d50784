// The channel's frame reader: any byte stream, cut into any pieces, must
// yield the frames a plain whole-buffer parse finds, stop for good at the
// first malformed header, and every call it decodes must encode back to the
// very bytes it came from.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_codec.hpp"

namespace {

using shell::channel::FrameReader;

struct Reference {
  std::vector<std::pair<std::uint32_t, std::string>> frames;  // id, whole frame
  bool broken = false;
};

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// The frame layout, read the long way over the whole input at once.
Reference reference_parse(std::string_view in) {
  Reference r;
  std::size_t at = 0;
  while (in.size() - at >= 12) {
    const auto* h = reinterpret_cast<const unsigned char*>(in.data() + at);
    std::uint32_t size = le32(h);
    if (size > shell::channel::kMaxPayload || h[8] < 1 || h[8] > 6 || h[9] || h[10] || h[11]) {
      r.broken = true;
      break;
    }
    if (in.size() - at - 12 < size) break;
    r.frames.emplace_back(le32(h + 4), std::string(in.substr(at, 12 + size)));
    at += 12 + size;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = data[0] + 1u;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  Reference expected = reference_parse(stream);

  FrameReader reader;
  std::vector<std::pair<std::uint32_t, std::string>> got;
  for (std::size_t at = 0; at < stream.size();) {
    // Odd steps go through append, even ones straight into the reader's room
    // as the socket reads, by as much as the room takes.
    std::size_t n = std::min(step, stream.size() - at);
    if (step % 2) {
      reader.append(stream.substr(at, n));
    } else {
      std::span<char> room = reader.space(n / 2 + 1);
      n = std::min(n, room.size());
      std::memcpy(room.data(), stream.data() + at, n);
      reader.commit(n);
    }
    at += n;
    while (auto frame = reader.next()) {
      std::string whole;
      if (frame->kind == shell::channel::FrameKind::call) {
        std::string error;
        if (auto call = shell::channel::decode_call(frame->payload, error)) {
          whole = shell::channel::encode_call(frame->id, *call);
        } else if (error.empty()) {
          std::abort();  // a refusal must say why
        }
      }
      got.emplace_back(frame->id, std::string(frame->payload));
      const std::string& original =
          expected.frames.size() >= got.size() ? expected.frames[got.size() - 1].second : "";
      if (!whole.empty() && whole != original) std::abort();
    }
  }
  if (got.size() != expected.frames.size()) std::abort();
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].first != expected.frames[i].first || got[i].second != expected.frames[i].second.substr(12))
      std::abort();
  }
  if (reader.broken() != expected.broken) std::abort();
  return 0;
}
