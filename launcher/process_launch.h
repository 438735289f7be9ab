#pragma once

#include <optional>
#include <string>

#include "native_path.h"
#include "numbered_error.h"

namespace orvantis {

// Why a program could not be started: the system's error number and its text.
struct LaunchFailure {
  long number = 0;
  std::string description;
};

// The program was started but the wait for its end failed, so it may still run:
// the system's error number and a description that names the program.
class ProcessWaitError : public NumberedError {
 public:
  using NumberedError::NumberedError;
};

// Starts exactly `program` (never a shell, never a blank-separated prefix of its
// path) with `argument` as its only argument, the launcher's environment and
// current directory, and blocks with no time limit until it has ended.
// Returns the failure when the program could not be started. Throws
// ProcessWaitError when it was started but the wait failed.
std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument);

}  // namespace orvantis
