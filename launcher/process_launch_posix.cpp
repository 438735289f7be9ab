#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "process_launch.h"

extern char** environ;

namespace orvantis {
namespace {

// Owns the spawn attributes so that every exit path releases them.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // The child gets the standard streams and nothing else of ours, default signal
  // handling and an empty signal mask. Returns an error number or 0.
  int PrepareCleanChild() {
    if (int error = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return error;
    sigset_t signals;
    sigemptyset(&signals);
    if (int error = posix_spawnattr_setsigmask(&attributes_, &signals)) return error;
    sigfillset(&signals);
    if (int error = posix_spawnattr_setsigdefault(&attributes_, &signals)) return error;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

LaunchFailure FailureFor(int number) { return LaunchFailure{number, std::strerror(number)}; }

[[noreturn]] void ThrowWaitError(int number, const NativePath& program) {
  throw ProcessWaitError(number, std::string(std::strerror(number)) + ": cannot wait for \"" +
                                     program.ToUtf8() + "\" to end");
}

// A descriptor of `child` that turns readable when it has ended, so that the
// wait can be shared with other work; closed when it goes. Invalid where the
// kernel has no pidfd (before Linux 5.3, or a sandbox that refuses it): the
// wait then blocks in waitpid alone. Called through syscall, not glibc's
// wrapper, which needs a newer glibc than the programs promise to run on.
class ProcessDescriptor {
 public:
  explicit ProcessDescriptor(pid_t child)
      : descriptor_(static_cast<int>(::syscall(SYS_pidfd_open, child, 0))) {}
  ~ProcessDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  ProcessDescriptor(const ProcessDescriptor&) = delete;
  ProcessDescriptor& operator=(const ProcessDescriptor&) = delete;

  bool valid() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

long BlockUntilSignalled(ProcessEndSignal signal) {
  pollfd ended{signal, POLLIN, 0};
  while (::poll(&ended, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

namespace {}  // namespace

std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument,
                                        const ProcessEndWait& wait) {
  SpawnSettings settings;
  if (int error = settings.PrepareCleanChild()) return FailureFor(error);

  std::string programArgument = program.native();
  std::string extraArgument = argument;
  char* arguments[] = {programArgument.data(), extraArgument.data(), nullptr};
  pid_t child = 0;
  // posix_spawn, not posix_spawnp: the path is used as it is, with no search.
  if (int error = posix_spawn(&child, program.c_str(), settings.actions(), settings.attributes(),
                              arguments, environ)) {
    return FailureFor(error);
  }
  {
    // The child is not reaped before waitpid below (unless SIGCHLD is ignored, when
    // the system reaps it and the descriptor is readable at once), so its id
    // cannot have passed to another process yet.
    const ProcessDescriptor ended(child);
    if (ended.valid() && wait) {
      if (const long number = wait(ended.get())) ThrowWaitError(static_cast<int>(number), program);
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno == EINTR) continue;
    // With SIGCHLD ignored (a setting that exec passes on from the parent) the
    // system reaps the child itself, and waitpid fails with ECHILD once it has ended.
    if (errno == ECHILD) break;
    ThrowWaitError(errno, program);
  }
  return std::nullopt;
}

}  // namespace orvantis
