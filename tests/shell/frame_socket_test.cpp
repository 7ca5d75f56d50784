// The channel's socket end under the kernel's limits, in one GLib loop with a
// peer of its own.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "channel/frame_socket.hpp"

namespace {

using shell::UniqueFd;
using shell::channel::Frame;
using shell::channel::FrameKind;
using shell::channel::FrameSocket;
using shell::channel::kSealedThreshold;

// An answer that travels sealed, its id in its first bytes.
std::string sealed_sized_answer(std::uint32_t id) {
  std::string payload(kSealedThreshold + 1, 'x');
  std::memcpy(payload.data(), &id, sizeof id);
  return payload;
}

// What a peer took off the channel: the ids of whole answers, in order.
struct Peer {
  std::vector<std::uint32_t> ids;
  std::string closed;
  std::string fault;

  void take(const Frame& frame, UniqueFd file) {
    if (frame.kind != FrameKind::sealed) return check(frame.id, frame.payload);
    std::string error;
    auto sealed = shell::channel::decode_sealed(frame.payload, error);
    auto mapping =
        sealed ? shell::channel::SealedMapping::open(file.get(), sealed->size, error) : std::nullopt;
    if (!mapping) {
      fault = error;
      return;
    }
    check(frame.id, mapping->view());
  }
  void check(std::uint32_t id, std::string_view payload) {
    std::uint32_t inside = 0;
    if (payload.size() == kSealedThreshold + 1) std::memcpy(&inside, payload.data(), sizeof inside);
    if (inside != id) {
      fault = "answer " + std::to_string(id) + " arrived damaged";
      return;
    }
    ids.push_back(id);
  }
};

void run_until(const std::function<bool()>& done, int seconds) {
  bool late = false;
  guint timer = g_timeout_add_seconds(
      static_cast<guint>(seconds),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(timer);
}

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Runs in a child: the descriptor limit is lowered for good, and root (whom
// the kernel does not limit) becomes nobody. Returns the exit status.
int sealed_answers_pass_the_limit(bool strangers_hold_it) {
  const rlim_t limit = open_descriptors() + 24;
  rlimit lowered{limit, limit};
  if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) return 2;
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return 3;

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 4;
  // Descriptors in flight that nobody reads: the whole limit, held by a
  // socket of someone else.
  int stranger[2];
  if (strangers_hold_it) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stranger) != 0) return 4;
    for (rlim_t i = 0; i <= limit; ++i) {
      char byte = 0;
      iovec iov{&byte, 1};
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
      std::memcpy(CMSG_DATA(cm), &stranger[0], sizeof(int));
      if (sendmsg(stranger[0], &msg, 0) < 0) break;
    }
  }

  Peer peer;
  UniqueFd ours(pair[0]), theirs(pair[1]);
  FrameSocket sender(
      std::move(ours), [](const Frame&, UniqueFd) {}, [](const std::string&) {});
  FrameSocket receiver(
      std::move(theirs), [&](const Frame& f, UniqueFd file) { peer.take(f, std::move(file)); },
      [&](const std::string& why) { peer.closed = why; });
  // All sent before the peer reads any: more than the limit in flight.
  const std::uint32_t count = std::uint32_t(limit) + 10;
  for (std::uint32_t id = 1; id <= count; ++id)
    sender.send_answer(id, FrameKind::text, sealed_sized_answer(id));
  run_until([&] { return peer.ids.size() == count || !peer.fault.empty() || !peer.closed.empty(); }, 10);

  std::vector<std::uint32_t> expected(count);
  for (std::uint32_t id = 1; id <= count; ++id) expected[id - 1] = id;
  if (peer.ids == expected) return 0;
  std::fprintf(stderr, "%zu of %u answers arrived; fault: %s; closed: %s\n", peer.ids.size(), count,
               peer.fault.c_str(), peer.closed.c_str());
  return 1;
}

// The kernel limits the descriptors one user has in flight; a sealed answer
// past that limit waits for the peer to read (our own descriptors), or goes
// in the stream (descriptors others hold). Every answer arrives, in order.
TEST(FrameSocketDeathTest, SealedAnswersPassTheDescriptorsInFlightLimit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool strangers : {false, true}) {
    SCOPED_TRACE(strangers ? "others hold the limit" : "our own answers fill it");
    EXPECT_EXIT(std::_Exit(sealed_answers_pass_the_limit(strangers)), testing::ExitedWithCode(0), "");
  }
}

}  // namespace

namespace {

// A loop run inside a frame's callback (a nested main loop) hands out no
// frame while that callback runs; what arrived meanwhile follows after it.
TEST(FrameSocket, ALoopInsideAFramesCallbackHandsOutNothingUntilItReturns) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd ours(pair[0]), theirs(pair[1]);
  FrameSocket sender(
      std::move(ours), [](const Frame&, UniqueFd) {}, [](const std::string&) {});
  std::vector<std::string> got;
  int depth = 0, deepest = 0;
  FrameSocket receiver(
      std::move(theirs),
      [&](const Frame& f, UniqueFd) {
        deepest = std::max(deepest, ++depth);
        got.push_back(std::to_string(f.id) + ":" + std::string(f.payload));
        if (f.id == 1) {
          sender.send_answer(4, FrameKind::text, "late");
          for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
        }
        --depth;
      },
      [](const std::string&) {});
  for (std::uint32_t id = 1; id <= 3; ++id) sender.send_answer(id, FrameKind::text, "p" + std::to_string(id));
  run_until([&] { return got.size() == 4; }, 5);
  EXPECT_EQ(got, (std::vector<std::string>{"1:p1", "2:p2", "3:p3", "4:late"}));
  EXPECT_EQ(deepest, 1);
}

}  // namespace
