// The host's start-up: everything after the process entry.
#pragma once

// Creates the application, registers the platform services, installs the
// command dispatcher, builds the configuration and runs the window's event
// loop. Ends the process itself; a failure on the way aborts it.
namespace kestrova {

[[noreturn]] void run_application();

}  // namespace kestrova
