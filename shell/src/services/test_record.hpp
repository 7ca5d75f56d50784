// Builds with SHELL_TEST_SEAMS only: when SHELL_TEST_RECORD names a file, the
// dialog and opener services (and the shell's own error box) append one JSON
// line per call to it and answer without any user interface, so end-to-end
// runs never show a dialog or start a browser.
#pragma once

#ifdef SHELL_TEST_SEAMS

#include <string>

#include "shell/invoke.hpp"

namespace shell::services {

// True when recording is on; the call has then been appended to the file.
bool record_test_call(const std::string& service, const std::string& command, const Json& args);

}  // namespace shell::services

#endif
