// The frames of the host-call channel between a page's web process and the
// host: a byte stream of length-prefixed frames, both ways. Pure data, no
// descriptors and no event loop, so the rules are tested without a window.
//
// Frame: u32 payload length, u32 call id, u8 kind, 3 zero bytes, payload
// (integers little-endian).
//   call    payload: five length-prefixed fields (u32 length, bytes): run
//           key, document URL, command, headers (JSON text or empty), body;
//           then one byte: the body's kind (0 JSON text, 1 raw bytes)
//   json / text / bytes / refusal: the answer as it stands
//   sealed  payload: the kind of the answer it stands for (json, text or
//           bytes) and its u64 size; the answer itself travels in a sealed
//           memory file passed with the frame's first byte
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::channel {

enum class FrameKind : std::uint8_t {
  call = 1,
  json = 2,
  text = 3,
  bytes = 4,
  refusal = 5,
  sealed = 6,
};

inline constexpr std::size_t kHeaderSize = 12;
// A larger frame is a broken or hostile peer: nothing the page sends or the
// host answers in one frame comes near it (large answers are sealed files).
inline constexpr std::uint32_t kMaxPayload = 256u << 20;
// Answers above this travel as a sealed memory file instead of in the stream.
inline constexpr std::size_t kSealedThreshold = 1u << 20;
// The WebKit user message by which a page's extension asks the host for its
// socket; the reply carries the socket's other end.
inline constexpr const char* kChannelMessage = "shell-channel";

struct Call {
  std::string key;
  std::string url;  // of the document that made the call
  std::string command;
  std::string headers;  // JSON object text, or empty for none
  bool body_is_bytes = false;
  std::string body;
};

struct Sealed {
  FrameKind kind = FrameKind::text;
  std::uint64_t size = 0;
};

// One whole frame; `payload` points into the reader's buffer and stays valid
// until the reader is next changed.
struct Frame {
  std::uint32_t id = 0;
  FrameKind kind = FrameKind::call;
  std::string_view payload;
};

std::string encode_call(std::uint32_t id, const Call& call);
std::string encode_answer(std::uint32_t id, FrameKind kind, std::string_view payload);
std::string encode_sealed(std::uint32_t id, const Sealed& sealed);

// nullopt with `error` set when the payload is not a well-formed call.
std::optional<Call> decode_call(std::string_view payload, std::string& error);
std::optional<Sealed> decode_sealed(std::string_view payload, std::string& error);

// Cuts a byte stream into frames. A malformed header makes the stream broken
// for good: after it no frame is handed out, and the peer is to be dropped.
// The bytes are read straight into one buffer that grows with what arrives
// (doubling, so a large frame costs linear time) and is never cleared.
class FrameReader {
 public:
  // Room for at least `at_least` more bytes at the end of the buffer, to
  // read into and then commit(). Inside a large frame the room grows with
  // the bytes already there, not with the size the frame announces.
  std::span<char> space(std::size_t at_least);
  void commit(std::size_t bytes);
  void append(std::string_view bytes);
  // The next whole frame, or nullopt when more bytes are needed or the
  // stream is broken.
  std::optional<Frame> next();
  bool broken() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::string_view unread() const { return {buffer_.get() + start_, end_ - start_}; }
  // Bytes still missing from the frame the unread bytes begin.
  std::size_t missing() const;

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t start_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // end of the bytes read
  std::string error_;
};

}  // namespace shell::channel
