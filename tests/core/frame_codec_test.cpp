/*
 * Checks the framed channel. encode_call, encode_answer and encode_sealed each produce a header
 * followed by a payload. FrameReader collects bytes, either through append or through space
 * followed by commit, and next hands back one complete frame at a time. decode_call and
 * decode_sealed turn payloads back into values. The tests cut streams at many offsets to show that
 * frames come out whole and in order, that a bad header stops the reader for good, and that a
 * malformed payload is refused with a reason.
 */
#include "core/frame_codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using shell::channel::Call;
using shell::channel::FrameKind;
using shell::channel::FrameReader;

// Drains every frame the reader can give right now, copying each payload into a string.
std::vector<std::pair<std::uint32_t, std::string>> read_all(FrameReader& reader) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  while (auto frame = reader.next()) out.emplace_back(frame->id, std::string(frame->payload));
  return out;
}

TEST(FrameCodec, CallsSurviveTheRoundTrip) {
  const Call calls[] = {
      {"k3y", "app://localhost/index.html", "read_directory", "", false, R"({"path":"/x"})"},
      {"", "", "", "", false, ""},
      {"k", "app://localhost/", "plugin:fs|write", R"({"X-A":"1"})", true, std::string("\0\xff\x01", 3)},
  };
  // Each call is encoded with id 7 and decoded again. The last case has a byte body holding a NUL
  // and a non-UTF-8 byte, which the length-prefixed fields carry unchanged.
  for (const Call& call : calls) {
    FrameReader reader;
    reader.append(shell::channel::encode_call(7, call));
    auto frame = reader.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->id, 7u);
    EXPECT_EQ(frame->kind, FrameKind::call);
    std::string error;
    auto back = shell::channel::decode_call(frame->payload, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->key, call.key);
    EXPECT_EQ(back->url, call.url);
    EXPECT_EQ(back->command, call.command);
    EXPECT_EQ(back->headers, call.headers);
    EXPECT_EQ(back->body_is_bytes, call.body_is_bytes);
    EXPECT_EQ(back->body, call.body);
    // One encode yields exactly one frame, with nothing left over.
    EXPECT_FALSE(reader.next());
  }
}

TEST(FrameCodec, FramesArriveWholeWhateverTheStreamIsCutInto) {
  // The sealed frame announces a 1 GiB json payload (1 << 30) but carries only a kind byte and an
  // 8-byte size; decode_sealed refuses anything else.
  std::string stream = shell::channel::encode_answer(1, FrameKind::text, "first") +
                       shell::channel::encode_answer(2, FrameKind::refusal, "") +
                       shell::channel::encode_sealed(3, {FrameKind::json, 1u << 30});
  // Steps of 1, 5 and 13 bytes, and the whole stream at once, split headers and payloads at many
  // places. After every piece the ready frames are gathered, and all three must appear exactly
  // once.
  for (std::size_t step : {std::size_t(1), std::size_t(5), std::size_t(13), stream.size()}) {
    FrameReader reader;
    std::vector<std::pair<std::uint32_t, std::string>> got;
    for (std::size_t at = 0; at < stream.size(); at += step) {
      reader.append(std::string_view(stream).substr(at, step));
      for (auto& f : read_all(reader)) got.push_back(f);
    }
    ASSERT_EQ(got.size(), 3u) << "step " << step;
    EXPECT_EQ(got[0], std::make_pair(1u, std::string("first")));
    EXPECT_EQ(got[1], std::make_pair(2u, std::string()));
    std::string error;
    auto sealed = shell::channel::decode_sealed(got[2].second, error);
    ASSERT_TRUE(sealed) << error;
    EXPECT_EQ(sealed->kind, FrameKind::json);
    EXPECT_EQ(sealed->size, 1u << 30);
    EXPECT_FALSE(reader.broken());
  }
}

// Read the way the socket reads: straight into the reader's room, as much as
// the stream happens to hold, with small frames before and after a large one.
TEST(FrameCodec, ALargeFrameReadInPlaceArrivesWhole) {
  // A payload of 3 MiB plus 5 bytes with marked ends, so a byte lost or shifted at either edge
  // changes the result.
  std::string big((3u << 20) + 5, 'b');
  big.front() = 'B';
  big.back() = 'E';
  const std::string stream = shell::channel::encode_answer(1, FrameKind::text, "a") +
                             shell::channel::encode_answer(2, FrameKind::bytes, big) +
                             shell::channel::encode_answer(3, FrameKind::text, "c");
  FrameReader reader;
  std::vector<std::pair<std::uint32_t, std::string>> got;
  // piece runs 1, 3, 9, 27 and so on, modulo 100003, giving widely varying read sizes. Each read
  // is also capped by the room offered and by what is left of the stream.
  for (std::size_t at = 0, piece = 1; at < stream.size(); piece = piece * 3 % 100003) {
    std::span<char> room = reader.space(4096);
    const std::size_t n = std::min({room.size(), piece, stream.size() - at});
    std::copy_n(stream.data() + at, n, room.data());
    reader.commit(n);
    at += n;
    for (auto& f : read_all(reader)) got.push_back(f);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair(1u, std::string("a")));
  // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print the 3 MiB string.
  EXPECT_TRUE(got[1] == std::make_pair(2u, big));
  EXPECT_EQ(got[2], std::make_pair(3u, std::string("c")));

  // A peer that announces the largest frame and sends a byte of it gets no
  // room for the rest: the buffer follows the bytes that came.
  FrameReader dribbled;
  std::string header = shell::channel::encode_answer(1, FrameKind::bytes, "");
  // Bytes 0 to 3 hold the payload length with byte 3 the most significant (compare the 2 GiB case
  // below), so this announces close to kMaxPayload.
  header[3] = char(shell::channel::kMaxPayload >> 24);
  dribbled.append(header + "x");
  EXPECT_LT(dribbled.space(4096).size(), 1u << 20);
  // The announced payload is incomplete, so no frame is returned.
  EXPECT_FALSE(dribbled.next());
}

TEST(FrameCodec, BrokenStreamsStopForGood) {
  std::string good = shell::channel::encode_answer(1, FrameKind::text, "x");
  std::string oversized = good;
  oversized[3] = '\x7f';  // a payload of about 2 GiB announced
  std::string unknown_kind = good;
  // Byte 8 holds the frame kind, and 9 is not a known kind.
  unknown_kind[8] = 9;
  std::string padding = good;
  // Byte 10 is padding that has to be zero.
  padding[10] = 1;
  for (const std::string& bad : {oversized, unknown_kind, padding}) {
    FrameReader reader;
    // The good frame behind the bad header never comes out: the reader stops at the first bad
    // header.
    reader.append(bad + good);
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.broken());
    EXPECT_FALSE(reader.error().empty());
    // Appending more later does not reset a broken reader.
    reader.append(good);
    EXPECT_FALSE(reader.next());
  }
}

TEST(FrameCodec, MalformedPayloadsAreRefusedWithAReason) {
  // Strips the header to get a bare call payload to cut up.
  std::string call =
      shell::channel::encode_call(1, {"k", "u", "c", "", false, "{}"}).substr(shell::channel::kHeaderSize);
  struct Case {
    const char* name;
    std::string payload;
  } cases[] = {
      {"cut inside a field", call.substr(0, 6)},
      {"no body kind", call.substr(0, call.size() - 1)},
      {"body kind 2", call.substr(0, call.size() - 1) + "\x02"},
      {"trailing byte", call + "x"},
      {"field longer than the frame", std::string("\xff\xff\xff\x7f", 4) + "k"},
      {"empty", ""},
  };
  // Each damaged payload is refused with a non-empty reason. The cases are: a cut inside a field,
  // a missing last byte (the body kind), a body kind of 2, a trailing byte, a field length larger
  // than what remains, and empty input.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(shell::channel::decode_call(c.payload, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string error;
  EXPECT_FALSE(shell::channel::decode_sealed(std::string(9, '\0'), error));  // kind 0
  // A refusal kind cannot be sealed, and a single byte is too short to hold a size.
  EXPECT_FALSE(
      shell::channel::decode_sealed(std::string("\x05", 1) + std::string(8, '\0'), error));  // a refusal
  EXPECT_FALSE(shell::channel::decode_sealed("\x02", error));
}

}  // namespace
