/*
 * When SHELL_TEST_RECORD names a file, each call is written to it as one JSON line holding
 * service, command and args; the function reports whether recording is on.
 */
#ifdef SHELL_TEST_SEAMS

#include "services/test_record.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace shell::services {

bool record_test_call(const std::string& service, const std::string& command, const Json& args) {
  const char* path = std::getenv("SHELL_TEST_RECORD");
  if (!path || !*path) return false;
  std::string line = Json{{"service", service}, {"command", command}, {"args", args}}.dump(
                         -1, ' ', false, Json::error_handler_t::replace) +
                     "\n";
  // If the file cannot be opened, true is still returned: the call counts as recorded and no user
  // interface is shown.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd >= 0) {
    // One write per line, so that lines of concurrent calls never interleave.
    [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
  }
  return true;
}

}  // namespace shell::services

#endif
