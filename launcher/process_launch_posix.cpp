#include <spawn.h>
#include <sys/wait.h>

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

}  // namespace

std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument) {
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
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno == EINTR) continue;
    // With SIGCHLD ignored (a setting that exec passes on from the parent) the
    // system reaps the child itself, and waitpid fails with ECHILD once it has ended.
    if (errno == ECHILD) break;
    const int number = errno;
    throw ProcessWaitError(number, std::string(std::strerror(number)) + ": cannot wait for \"" +
                                       program.ToUtf8() + "\" to end");
  }
  return std::nullopt;
}

}  // namespace orvantis
