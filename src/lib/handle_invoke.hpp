// The application's own command dispatcher: `read_directory` and `greet`.
#pragma once

#include "shell/invoke.hpp"

namespace kestrova {

// Returns true when the command name is one of ours, after answering the call;
// false, without answering, for any other name.
bool handle_invoke(shell::Invoke& call);

}  // namespace kestrova
