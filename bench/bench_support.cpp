/*
 * Implements the bench helpers: a view that turns an ending of the program into an exception
 * carrying the last shown message, a temporary app folder holding a copy of the program that ends
 * at once, a bare spawn and wait that serves as the floor, a check that a sequence showed nothing
 * and wrote its data file, and readings from /proc. Failures surface as exceptions.
 */
#include "bench_support.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace orvantis::bench {

void NullView::EndProgram(int status) {
  // Throwing instead of exiting keeps the bench process alive and reports what the sequence last
  // asked to show.
  throw std::runtime_error("the start sequence ended the program with status " +
                           std::to_string(status) + ": " + lastMessage_);
}

AppFolderWithMainProgram::AppFolderWithMainProgram() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("orvantis-bench-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
  // copy_file throws when the target exists, so a reused folder name fails here instead of
  // overwriting.
  std::filesystem::copy_file(ORVANTIS_BENCH_EXIT_AT_ONCE, mainProgram());
}

AppFolderWithMainProgram::~AppFolderWithMainProgram() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

void BareSpawnAndWait(const std::filesystem::path& program) {
  std::string programArgument = program.string();
  std::string demoArgument = kDemoArgument;
  // posix_spawn wants non-const char*, so local copies supply writable buffers; argv[0] is the
  // program path.
  char* arguments[] = {programArgument.data(), demoArgument.data(), nullptr};
  pid_t child = 0;
  if (int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ)) {
    throw std::runtime_error("cannot start " + programArgument + ": " + std::strerror(error));
  }
  int status = 0;
  // Retries only when a signal interrupted the wait.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  }
  // A death by signal or any nonzero exit counts as failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(programArgument + " failed with wait status " +
                             std::to_string(status));
  }
}

void CheckSequenceRanClean(const NullView& view, const std::filesystem::path& dataPath) {
  if (!view.lastMessage().empty()) {
    throw std::runtime_error("the start sequence showed a message: " + view.lastMessage());
  }
  if (!std::filesystem::is_regular_file(dataPath)) {
    throw std::runtime_error("the start sequence wrote no " + dataPath.string());
  }
}

int OpenDescriptorCount() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) throw std::runtime_error("cannot list /proc/self/fd");
  int count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  // With stdin, stdout, stderr open, four entries are listed and 3 is returned.
  return count - 1;  // the listing's own descriptor
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // A prefix test; atol skips the blanks and stops at " kB", so "VmRSS:   1234 kB" gives 1234.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  throw std::runtime_error("no VmRSS in /proc/self/status");
}

int ChildProcessCount() {
  const pid_t self = ::getpid();
  DIR* proc = ::opendir("/proc");
  if (!proc) throw std::runtime_error("cannot list /proc");
  int count = 0;
  while (const dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '0' || name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (comm) state ppid ...; comm may hold blanks and brackets.
    const std::size_t close = text.rfind(')');
    // A process gone before its stat was read yields empty text and is skipped.
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    long parent = 0;
    // After the last bracket come the state and the parent pid: ") S 4242" counts when 4242 is
    // this process.
    if (fields >> state >> parent && parent == self) ++count;
  }
  ::closedir(proc);
  return count;
}

}  // namespace orvantis::bench
