// One end of the host-call channel: a Unix stream socket watched from the
// GLib main loop of the thread that made it, cutting what arrives into frames
// and writing queued frames as the socket takes them. Used by the host and by
// the web-process extension alike.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

#include "core/frame_codec.hpp"
#include "shell/handles.hpp"

namespace shell::channel {

class FrameSocket {
 public:
  // `file` is the sealed memory file of a `sealed` frame, else empty.
  using OnFrame = std::function<void(const Frame& frame, UniqueFd file)>;
  // The peer hung up or broke the stream; no frame follows. The callback may
  // destroy the socket.
  using OnClose = std::function<void(const std::string& reason)>;

  FrameSocket(UniqueFd fd, OnFrame on_frame, OnClose on_close);
  ~FrameSocket();
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  void send(std::string frame);
  // An answer: in the stream, or above kSealedThreshold as a sealed memory
  // file (the peer maps it instead of reading it through the socket).
  void send_answer(std::uint32_t id, FrameKind kind, std::string_view payload);
  bool closed() const { return closed_; }

 private:
  struct Outgoing {
    std::string bytes;
    UniqueFd file;         // sent with the first byte
    std::uint32_t id = 0;  // of the answer the file holds
    std::size_t sent = 0;
  };
  static gboolean on_readable(gint, GIOCondition, gpointer self);
  static gboolean on_writable(gint, GIOCondition, gpointer self);
  static gboolean on_retry(gpointer self);
  void flush();
  ssize_t write_front(Outgoing& o);
  bool peer_has_read_all() const;
  static bool carry_in_stream(Outgoing& o);
  void fail_writing(int error);
  // Reads what is there; false when the stream ended.
  bool read_available();
  void hand_out_frames();
  void close_with(const std::string& reason);

  UniqueFd fd_;
  OnFrame on_frame_;
  OnClose on_close_;
  guint read_watch_ = 0;
  guint write_watch_ = 0;
  guint retry_timer_ = 0;
  bool waiting_for_room_ = false;
  bool reading_ = false;      // inside on_readable
  bool watch_again_ = false;  // a nested dispatch dropped the read watch
  bool closed_ = false;
  std::string write_error_;  // why the stream was shut, for the close that follows
  FrameReader reader_;
  std::deque<UniqueFd> files_;
  std::deque<Outgoing> out_;
  // Cleared when the socket goes, so a callback that destroys it is noticed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A sealed memory file mapped for reading. Refused (nullopt) when the file is
// not sealed against writing and shrinking, or shorter than announced: the
// sender could change it under the reader otherwise.
class SealedMapping {
 public:
  static std::optional<SealedMapping> open(int file, std::uint64_t size, std::string& error);
  SealedMapping(SealedMapping&& o) noexcept;
  SealedMapping& operator=(SealedMapping&&) = delete;
  ~SealedMapping();
  std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

 private:
  SealedMapping(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace shell::channel
