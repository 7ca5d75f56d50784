/*
 * Checks that UniqueFd owns exactly one descriptor and that write_all writes a whole buffer.
 * Ownership moves with the handle, and release gives it up without closing the descriptor.
 * write_all is tested on a large memory file, on a read-only descriptor and on a pipe whose
 * writing thread is hit by signals.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <string>
#include <thread>

#include "shell/handles.hpp"

namespace shell {
namespace {

// F_GETFD fails on a descriptor that is not open, so this probe changes nothing.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

UniqueFd memory_file() { return UniqueFd(::memfd_create("handles-test", MFD_CLOEXEC)); }

std::string read_back(int fd) {
  // The size comes from seeking to the end; pread then reads from offset 0 whatever the current
  // offset is.
  std::string out(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  EXPECT_EQ(::pread(fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
  return out;
}

TEST(UniqueFd, ClosesOnceWhereverOwnershipEnds) {
  UniqueFd a = memory_file();
  const int raw = a.get();
  ASSERT_TRUE(a);
  UniqueFd b = std::move(a);
  EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): the moved-from handle is under test
  EXPECT_TRUE(is_open(raw));
  b = memory_file();  // the old descriptor goes with the assignment
  EXPECT_FALSE(is_open(raw));

  // release empties b without closing, so destroying the handle moved from b closes nothing.
  const int kept = b.release();
  { UniqueFd gone = std::move(b); }
  EXPECT_TRUE(is_open(kept));
  { UniqueFd owner(kept); }
  // The owner in the block above adopted kept and closed it when the block ended.
  EXPECT_FALSE(is_open(kept));
}

TEST(WriteAll, WritesEveryByteOrSaysWhyNot) {
  UniqueFd file = memory_file();
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  // An empty buffer succeeds without writing anything.
  EXPECT_TRUE(write_all(file.get(), ""));
  ASSERT_TRUE(write_all(file.get(), big));
  EXPECT_EQ(read_back(file.get()), big);

  UniqueFd read_only(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // errno is reset so that the EBADF checked below can only come from write_all's failed write.
  errno = 0;
  EXPECT_FALSE(write_all(read_only.get(), "x"));
  EXPECT_EQ(errno, EBADF);
}

// A signal that lands mid-write (no SA_RESTART) cuts the write short or fails
// it with EINTR; neither loses or repeats a byte.
TEST(WriteAll, GoesOnAfterASignal) {
  struct sigaction quiet {
  }, before{};
  // A handler that does nothing. sa_flags stays zero, so SA_RESTART is off and an interrupted
  // write returns early.
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &before), 0);

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reader(ends[0]), writer(ends[1]);
  std::string payload(8 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 251);

  const pthread_t writing = pthread_self();
  std::string got;
  std::thread drain([&] {
    char buf[4096];
    while (got.size() < payload.size()) {
      // The signal goes to the writing thread before every read, so the writer is interrupted
      // again and again while the 8 MiB payload passes through the pipe.
      pthread_kill(writing, SIGUSR1);
      ssize_t n = ::read(reader.get(), buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  const bool ok = write_all(writer.get(), payload);
  drain.join();
  // Restores the earlier SIGUSR1 action before checking the results.
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(got.size(), payload.size());
  EXPECT_TRUE(got == payload);
}

}  // namespace
}  // namespace shell
