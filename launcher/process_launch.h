#pragma once

#include <optional>
#include <string>

#include "native_path.h"

namespace orvantis {

// Why a program could not be started: the system's error number and its text.
struct LaunchFailure {
  long number = 0;
  std::string description;
};

// Starts exactly `program` (never a shell, never a blank-separated prefix of its
// path) with `argument` as its only argument, the launcher's environment and
// current directory, and blocks with no time limit until it has ended.
// Returns the failure when the program could not be started; nothing is thrown.
std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument);

}  // namespace orvantis
