#include "channel/frame_socket.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace shell::channel {
namespace {

constexpr std::size_t kReadChunk = std::size_t{256} * 1024;
// Descriptors only come with sealed frames, one each; more waiting than this
// is a peer that sends them without frames.
constexpr std::size_t kMaxWaitingFiles = 8;
// How soon a write refused for want of kernel resources is tried again.
constexpr guint kRetryMs = 2;
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// The read watch may recurse: GLib would otherwise block and unblock it
// around every dispatch, waking its own loop twice each time.
guint watch_input(int fd, GUnixFDSourceFunc on_readable, gpointer self) {
  GSource* source = g_unix_fd_source_new(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(source, G_SOURCE_FUNC(on_readable), self, nullptr);
  g_source_set_can_recurse(source, TRUE);
  const guint id = g_source_attach(source, nullptr);
  g_source_unref(source);
  return id;
}

UniqueFd sealed_file(std::string_view payload) {
  UniqueFd file(memfd_create("shell-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file || !write_all(file.get(), payload)) return {};
  if (fcntl(file.get(), F_ADD_SEALS, kSeals) != 0) return {};
  return file;
}

}  // namespace

FrameSocket::FrameSocket(UniqueFd fd, OnFrame on_frame, OnClose on_close)
    : fd_(std::move(fd)), on_frame_(std::move(on_frame)), on_close_(std::move(on_close)) {
  int flags = fcntl(fd_.get(), F_GETFL);
  fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK);
  read_watch_ = watch_input(fd_.get(), &FrameSocket::on_readable, this);
}

FrameSocket::~FrameSocket() {
  *alive_ = false;
  if (read_watch_) g_source_remove(read_watch_);
  if (write_watch_) g_source_remove(write_watch_);
  if (retry_timer_) g_source_remove(retry_timer_);
}

void FrameSocket::send(std::string frame) {
  if (closed_) return;
  out_.push_back(Outgoing{std::move(frame), {}, 0, 0});
  flush();
}

void FrameSocket::send_answer(std::uint32_t id, FrameKind kind, std::string_view payload) {
  if (closed_) return;
  if (payload.size() > kSealedThreshold) {
    if (UniqueFd file = sealed_file(payload)) {
      out_.push_back(Outgoing{encode_sealed(id, Sealed{kind, payload.size()}), std::move(file), id, 0});
      flush();
      return;
    }
    // No memory file to be had: the stream carries it, only slower.
  }
  send(encode_answer(id, kind, payload));
}

ssize_t FrameSocket::write_front(Outgoing& o) {
  if (!o.file || o.sent > 0) {
    return ::send(fd_.get(), o.bytes.data() + o.sent, o.bytes.size() - o.sent, MSG_NOSIGNAL);
  }
  iovec iov{o.bytes.data(), o.bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* cm = CMSG_FIRSTHDR(&msg);
  cm->cmsg_level = SOL_SOCKET;
  cm->cmsg_type = SCM_RIGHTS;
  cm->cmsg_len = CMSG_LEN(sizeof(int));
  int file = o.file.get();
  std::memcpy(CMSG_DATA(cm), &file, sizeof file);
  return ::sendmsg(fd_.get(), &msg, MSG_NOSIGNAL);
}

bool FrameSocket::peer_has_read_all() const {
  int unread = 0;
  return ioctl(fd_.get(), SIOCOUTQ, &unread) == 0 && unread == 0;
}

bool FrameSocket::carry_in_stream(Outgoing& o) {
  std::string error;
  auto sealed = decode_sealed(std::string_view(o.bytes).substr(kHeaderSize), error);
  auto mapping = sealed ? SealedMapping::open(o.file.get(), sealed->size, error) : std::nullopt;
  if (!mapping) return false;
  o.bytes = encode_answer(o.id, sealed->kind, mapping->view());
  o.file = UniqueFd();
  return true;
}

// Nothing more can be written, so no answer can be trusted to arrive: the
// channel ends and the peer refuses every call still pending. Shutting the
// socket ends the read side too, and the close follows from the main loop,
// not from inside whoever called send().
void FrameSocket::fail_writing(int error) {
  write_error_ = std::string("the channel cannot be written: ") + std::strerror(error);
  out_.clear();
  ::shutdown(fd_.get(), SHUT_RDWR);
}

void FrameSocket::flush() {
  waiting_for_room_ = false;
  while (!out_.empty() && !closed_) {
    Outgoing& o = out_.front();
    ssize_t n = write_front(o);
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        waiting_for_room_ = true;
        if (!write_watch_) write_watch_ = g_unix_fd_add(fd_.get(), G_IO_OUT, &FrameSocket::on_writable, this);
        return;
      }
      // ETOOMANYREFS: this user has too many descriptors in flight. Ours
      // leave flight as the peer reads them; if the peer has read all we
      // sent, others hold them, and the answer goes in the stream instead.
      if (error == ETOOMANYREFS && peer_has_read_all() && carry_in_stream(o)) continue;
      if (error == ETOOMANYREFS || error == ENOBUFS || error == ENOMEM) {
        if (!retry_timer_) retry_timer_ = g_timeout_add(kRetryMs, &FrameSocket::on_retry, this);
        return;
      }
      fail_writing(error);
      return;
    }
    o.sent += std::size_t(n);
    if (o.sent == o.bytes.size()) out_.pop_front();
  }
}

gboolean FrameSocket::on_writable(gint, GIOCondition, gpointer self) {
  auto* s = static_cast<FrameSocket*>(self);
  s->flush();
  if (s->waiting_for_room_) return G_SOURCE_CONTINUE;
  s->write_watch_ = 0;
  return G_SOURCE_REMOVE;
}

gboolean FrameSocket::on_retry(gpointer self) {
  auto* s = static_cast<FrameSocket*>(self);
  s->retry_timer_ = 0;
  s->flush();
  return G_SOURCE_REMOVE;
}

bool FrameSocket::read_available() {
  for (;;) {
    std::span<char> room = reader_.space(kReadChunk);
    iovec iov{room.data(), room.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd_.get(), &msg, MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    for (cmsghdr* cm = CMSG_FIRSTHDR(&msg); cm; cm = CMSG_NXTHDR(&msg, cm)) {
      if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS) continue;
      std::size_t count = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int file;
        std::memcpy(&file, CMSG_DATA(cm) + i * sizeof(int), sizeof file);
        files_.emplace_back(file);
      }
    }
    if (n == 0) return false;
    reader_.commit(std::size_t(n));
    if (files_.size() > kMaxWaitingFiles) return false;
    if (std::size_t(n) < room.size()) return true;
  }
}

void FrameSocket::hand_out_frames() {
  std::shared_ptr<bool> alive = alive_;
  while (auto frame = reader_.next()) {
    UniqueFd file;
    if (frame->kind == FrameKind::sealed) {
      if (files_.empty()) {
        close_with("a sealed answer came without its file");
        return;
      }
      file = std::move(files_.front());
      files_.pop_front();
    }
    on_frame_(*frame, std::move(file));
    if (!*alive || closed_) return;
  }
  if (reader_.broken()) close_with(reader_.error());
}

gboolean FrameSocket::on_readable(gint, GIOCondition, gpointer self) {
  auto* s = static_cast<FrameSocket*>(self);
  if (s->reading_) {
    // A loop run inside a frame's callback: the frames handed out still
    // point into the buffer, so the outer dispatch reads on, and watches
    // again, when the callback returns.
    s->read_watch_ = 0;
    s->watch_again_ = true;
    return G_SOURCE_REMOVE;
  }
  std::shared_ptr<bool> alive = s->alive_;
  s->reading_ = true;
  bool open = s->read_available();
  s->hand_out_frames();
  if (!*alive) return G_SOURCE_REMOVE;
  s->reading_ = false;
  if (open && !s->closed_) {
    if (!std::exchange(s->watch_again_, false)) return G_SOURCE_CONTINUE;
    s->read_watch_ = watch_input(s->fd_.get(), &FrameSocket::on_readable, s);
    return G_SOURCE_REMOVE;
  }
  if (!s->closed_) s->close_with(s->write_error_.empty() ? "the peer hung up" : s->write_error_);
  return G_SOURCE_REMOVE;
}

void FrameSocket::close_with(const std::string& reason) {
  if (closed_) return;
  closed_ = true;
  out_.clear();
  // Removing a watch from inside its own dispatch is allowed.
  for (guint* source : {&read_watch_, &write_watch_, &retry_timer_}) {
    if (*source) g_source_remove(std::exchange(*source, 0));
  }
  ::shutdown(fd_.get(), SHUT_RDWR);
  OnClose on_close = on_close_;
  on_close(reason);
}

std::optional<SealedMapping> SealedMapping::open(int file, std::uint64_t size, std::string& error) {
  struct stat st {};
  int seals = fcntl(file, F_GET_SEALS);
  if (seals < 0 || (seals & (F_SEAL_WRITE | F_SEAL_SHRINK)) != (F_SEAL_WRITE | F_SEAL_SHRINK)) {
    error = "the answer's memory file is not sealed";
    return std::nullopt;
  }
  if (fstat(file, &st) != 0 || std::uint64_t(st.st_size) < size || size > SIZE_MAX) {
    error = "the answer's memory file is shorter than announced";
    return std::nullopt;
  }
  if (size == 0) return SealedMapping(nullptr, 0);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
  if (data == MAP_FAILED) {
    error = std::string("the answer's memory file cannot be mapped: ") + std::strerror(errno);
    return std::nullopt;
  }
  return SealedMapping(data, std::size_t(size));
}

SealedMapping::SealedMapping(SealedMapping&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

SealedMapping::~SealedMapping() {
  if (data_) munmap(data_, size_);
}

}  // namespace shell::channel
