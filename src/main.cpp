#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "run_application.hpp"
#include "shell/app.hpp"

namespace {

// Standard streams that the parent left closed are opened on /dev/null, so
// that no later open() takes descriptor 0, 1 or 2 by accident.
void make_std_streams_valid() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

void program_main() {
  make_std_streams_valid();
  std::signal(SIGPIPE, SIG_IGN);
  shell::set_thread_name("main");
  kestrova::run_application();
}

}  // namespace

int main() { program_main(); }
