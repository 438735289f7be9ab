#pragma once

#include <functional>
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

// What becomes signalled when a started program has ended: its process handle on
// Windows, a process file descriptor (pidfd) that turns readable on Linux.
#ifdef _WIN32
using ProcessEndSignal = void*;
#else
using ProcessEndSignal = int;
#endif

// How the launcher's thread spends the wait: it returns once `signal` is signalled,
// with 0, or with the system's error number when it can no longer wait. A window
// passes its own, so that it can keep answering other processes (screen readers)
// while the user waits; it must handle no user input meanwhile.
using ProcessEndWait = std::function<long(ProcessEndSignal signal)>;

// Blocks the thread, with no time limit, until `signal` is signalled, and does
// nothing else. Returns 0, or the system's error number.
long BlockUntilSignalled(ProcessEndSignal signal);

// Starts exactly `program` (never a shell, never a blank-separated prefix of its
// path) with `argument` as its only argument, the launcher's environment and
// current directory, and waits with no time limit until it has ended, through
// `wait`. Returns the failure when the program could not be started. Throws
// ProcessWaitError when it was started but the wait failed.
std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument,
                                        const ProcessEndWait& wait = BlockUntilSignalled);

}  // namespace orvantis
