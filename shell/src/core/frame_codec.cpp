/*
 * Encodes the host-call channel's frames and cuts an incoming byte stream back into frames. Each
 * encoder writes the 12-byte header with put_header and then the payload. The decoders check a
 * payload that FrameReader has already cut out. A reader is fed either by space() followed by a
 * read and commit(), or by append(), and next() is then called until it returns nullopt. The
 * buffer between start_ and end_ holds the unread bytes. A frame's payload view stays valid until
 * the next space() or append(), because next() only advances start_.
 */
#include "core/frame_codec.hpp"

#include <algorithm>
#include <cstring>

namespace shell::channel {
namespace {

// A read buffer up to this size is kept between frames.
constexpr std::size_t kKeptBuffer = 1u << 20;

void put_u32(std::string& out, std::uint32_t v) {
  // Writes the value little-endian, least significant byte first.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Assumes at + bytes is within `in`. Every caller checks the length first.
std::uint64_t get_le(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(bytes); ++i) {
    v |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
  }
  return v;
}

void put_header(std::string& out, std::size_t payload, std::uint32_t id, FrameKind kind) {
  // The length is truncated to 32 bits, so callers keep payloads within kMaxPayload.
  put_u32(out, static_cast<std::uint32_t>(payload));
  put_u32(out, id);
  out.push_back(static_cast<char>(kind));
  out.append(3, '\0');
}

bool known_kind(std::uint8_t kind) {
  // Accepts the kinds from call to sealed, relying on the enum's values being contiguous. A new
  // kind placed after sealed would fall outside this check.
  return kind >= static_cast<std::uint8_t>(FrameKind::call) &&
         kind <= static_cast<std::uint8_t>(FrameKind::sealed);
}

bool answer_kind(FrameKind kind) {
  return kind == FrameKind::json || kind == FrameKind::text || kind == FrameKind::bytes;
}

// Reads the length-prefixed fields of a call in order.
class FieldCursor {
 public:
  explicit FieldCursor(std::string_view in) : in_(in) {}
  bool field(std::string& out) {
    // Written as "remaining < needed" so a large announced size cannot overflow at_. at_ never
    // passes the input's size, so the subtraction cannot wrap.
    if (in_.size() - at_ < 4) return false;
    std::uint64_t size = get_le(in_, at_, 4);
    at_ += 4;
    if (in_.size() - at_ < size) return false;
    out.assign(in_.substr(at_, size));
    at_ += size;
    return true;
  }
  std::string_view rest() const { return in_.substr(at_); }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

}  // namespace

std::string encode_call(std::uint32_t id, const Call& call) {
  const std::string* fields[] = {&call.key, &call.url, &call.command, &call.headers, &call.body};
  // Starts at 1 for the trailing body-kind byte, and each field adds a 4-byte length plus its
  // bytes. With five empty fields the payload is 21 bytes and the frame 33.
  std::size_t payload = 1;
  for (const std::string* f : fields) payload += 4 + f->size();
  std::string out;
  out.reserve(kHeaderSize + payload);
  put_header(out, payload, id, FrameKind::call);
  for (const std::string* f : fields) {
    put_u32(out, static_cast<std::uint32_t>(f->size()));
    out += *f;
  }
  out.push_back(call.body_is_bytes ? 1 : 0);
  return out;
}

std::string encode_answer(std::uint32_t id, FrameKind kind, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  put_header(out, payload.size(), id, kind);
  out.append(payload);
  return out;
}

std::string encode_sealed(std::uint32_t id, const Sealed& sealed) {
  std::string out;
  // The payload is 9 bytes: 1 for the kind and 8 for the size.
  put_header(out, 9, id, FrameKind::sealed);
  out.push_back(static_cast<char>(sealed.kind));
  put_u64(out, sealed.size);
  return out;
}

std::optional<Call> decode_call(std::string_view payload, std::string& error) {
  Call call;
  FieldCursor cursor(payload);
  for (std::string* f : {&call.key, &call.url, &call.command, &call.headers, &call.body}) {
    if (!cursor.field(*f)) {
      error = "a call frame ends inside a field";
      return std::nullopt;
    }
  }
  std::string_view rest = cursor.rest();
  // Exactly one byte must follow the fields, and it must be 0 or 1. Any extra trailing bytes make
  // the call malformed.
  if (rest.size() != 1 || static_cast<unsigned char>(rest[0]) > 1) {
    error = "a call frame has no valid body kind";
    return std::nullopt;
  }
  call.body_is_bytes = rest[0] == 1;
  return call;
}

std::optional<Sealed> decode_sealed(std::string_view payload, std::string& error) {
  // Only json, text and bytes may be sealed, so a refusal, call or sealed kind is rejected here.
  if (payload.size() != 9 || !answer_kind(static_cast<FrameKind>(payload[0]))) {
    error = "a sealed answer frame is malformed";
    return std::nullopt;
  }
  return Sealed{static_cast<FrameKind>(payload[0]), get_le(payload, 1, 8)};
}

std::span<char> FrameReader::space(std::size_t at_least) {
  const std::size_t live = end_ - start_;
  if (live == 0) {
    // Once everything is handed out, the offsets go back to 0 so the buffer is reused from its
    // start.
    start_ = end_ = 0;
    // A large frame's buffer goes back once the frame is handed out.
    if (capacity_ > kKeptBuffer) {
      buffer_.reset();
      capacity_ = 0;
    }
  }
  // The room grows by the bytes already held rather than by the announced size. For a frame
  // announcing 100 MiB with 1 MiB present, the room is about 1 MiB, so memory doubles as data
  // actually arrives. With nothing present, missing() is 12 but min(12, 0) is 0.
  const std::size_t room = std::max(at_least, std::min(missing(), live));
  if (capacity_ - end_ < room) {
    // Moving the unread bytes to the front comes before any growth, since it may free enough room
    // without allocating.
    if (start_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + start_, live);
      start_ = 0;
      end_ = live;
    }
    if (capacity_ - end_ < room) {
      const std::size_t grown = std::max(capacity_ * 2, end_ + room);
      // Allocated without zero-filling, because every byte is either read into or copied over
      // before use.
      auto bigger = std::make_unique_for_overwrite<char[]>(grown);
      if (end_ > 0) std::memcpy(bigger.get(), buffer_.get(), end_);
      buffer_ = std::move(bigger);
      capacity_ = grown;
    }
  }
  return {buffer_.get() + end_, capacity_ - end_};
}

// Clamped so that end_ never passes capacity_, even when the caller commits more than space()
// gave.
void FrameReader::commit(std::size_t bytes) { end_ += std::min(bytes, capacity_ - end_); }

void FrameReader::append(std::string_view bytes) {
  if (broken()) return;
  std::span<char> room = space(bytes.size());
  std::memcpy(room.data(), bytes.data(), bytes.size());
  commit(bytes.size());
}

std::optional<Frame> FrameReader::next() {
  if (broken()) return std::nullopt;
  std::string_view in = unread();
  if (in.size() < kHeaderSize) return std::nullopt;
  std::uint64_t size = get_le(in, 0, 4);
  auto kind = static_cast<std::uint8_t>(in[8]);
  // The header is checked before the whole frame has arrived, so a bad header breaks the stream as
  // soon as its 12 bytes are in. A non-empty error_ makes the break permanent.
  if (size > kMaxPayload || !known_kind(kind) || in[9] || in[10] || in[11]) {
    error_ = size > kMaxPayload ? "a frame is larger than the channel allows" : "a frame header is malformed";
    return std::nullopt;
  }
  if (in.size() - kHeaderSize < size) return std::nullopt;
  Frame frame{static_cast<std::uint32_t>(get_le(in, 4, 4)), static_cast<FrameKind>(kind),
              in.substr(kHeaderSize, size)};
  start_ += kHeaderSize + size;
  return frame;
}

std::size_t FrameReader::missing() const {
  std::string_view in = unread();
  if (in.size() < kHeaderSize) return kHeaderSize - in.size();
  std::uint64_t size = get_le(in, 0, 4);
  // Returns 0 for an oversized frame so space() does not grow the buffer for it, and next() marks
  // the stream broken.
  if (size > kMaxPayload) return 0;
  return kHeaderSize + size > in.size() ? kHeaderSize + size - in.size() : 0;
}

}  // namespace shell::channel
