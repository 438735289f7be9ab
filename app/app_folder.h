#pragma once

// Where the running executable lies: the launcher finds the main program and the
// name record there, the stand-in its record.

#include "native_path.h"

namespace orvantis {

// The folder that holds the running executable, without a trailing separator (a
// drive's root keeps its own). Throws std::runtime_error when the system cannot
// say.
NativePath AppFolder();

}  // namespace orvantis
