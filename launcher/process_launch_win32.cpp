#include <windows.h>

#include "long_path.h"
#include "process_launch.h"
#include "win32_text.h"

namespace orvantis {

#ifndef _WIN64
static_assert(sizeof(STARTUPINFOW) == 68, "STARTUPINFO is 68 bytes on 32-bit Windows");
#endif

namespace {

// Releases both handles that process creation returns, however the wait ends.
class ProcessHandles {
 public:
  explicit ProcessHandles(const PROCESS_INFORMATION& process) : process_(process) {}
  ~ProcessHandles() {
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  ProcessHandles(const ProcessHandles&) = delete;
  ProcessHandles& operator=(const ProcessHandles&) = delete;

 private:
  PROCESS_INFORMATION process_;
};

// What process creation is given for `program`: the path itself while it is
// shorter than MAX_PATH. Past that, process creation is not among the functions
// whose limit the extended-length prefix or the manifest's longPathAware lifts
// (Wine refuses such a path too), but the short (8.3) form with the prefix is
// taken, where the volume keeps short names and that form is within the limit.
// Nothing when no such form exists.
std::optional<std::wstring> StartablePath(const std::wstring& program) {
  if (program.size() < win32::kLongPathLength) return program;
  std::optional<std::wstring> shortPath = win32::ShortPath(program);
  if (!shortPath || win32::WithoutExtendedLengthPrefix(*shortPath).size() >= win32::kLongPathLength)
    return std::nullopt;
  return shortPath;
}

// The system's text for `number`. Some texts name the program as "%1" ("%1 is
// not a valid Win32 application"): there it is named, as the user knows it.
std::string DescribeFailure(DWORD number, const NativePath& program) {
  const std::string text = win32::SystemMessage(number);
  std::string name(1, '"');
  name.append(program.ToUtf8()).push_back('"');
  std::string description;
  std::size_t from = 0;
  for (auto at = text.find("%1"); at != std::string::npos; at = text.find("%1", from)) {
    description.append(text, from, at - from).append(name);
    from = at + 2;
  }
  description.append(text, from, std::string::npos);
  return description;
}

// A program whose path has no form that process creation takes: the cause, with
// the path's length and the limit, so that the user can move the folder.
LaunchFailure TooLongToStart(const NativePath& program) {
  return LaunchFailure{
      ERROR_FILENAME_EXCED_RANGE,
      win32::SystemMessage(ERROR_FILENAME_EXCED_RANGE) + ": \"" + program.ToUtf8() + "\" is " +
          std::to_string(program.native().size()) +
          " characters long; Windows starts a program only from a path of at most " +
          std::to_string(win32::kLongPathLength - 1) +
          " characters, and this folder has no short name that brings it within that"};
}

}  // namespace

long BlockUntilSignalled(ProcessEndSignal signal) {
  const DWORD waited = WaitForSingleObject(signal, INFINITE);
  if (waited == WAIT_OBJECT_0) return 0;
  // A process handle is never abandoned and INFINITE never times out, so
  // anything else is WAIT_FAILED.
  return waited == WAIT_FAILED ? static_cast<long>(GetLastError()) : static_cast<long>(waited);
}

std::optional<LaunchFailure> RunAndWait(const NativePath& program, const std::string& argument,
                                        const ProcessEndWait& wait) {
  const std::optional<std::wstring> startable = StartablePath(program.native());
  if (!startable) return TooLongToStart(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is named on its own and quoted on the command line, so the
  // system never tries a blank-separated prefix of its path ("C:\Program.exe").
  // The command line names it as it was started, so that it finds itself there.
  std::wstring commandLine = L"\"" + *startable + L"\" " + win32::ToWide(argument);
  // Inheriting handles is harmless: the launcher holds none that can be inherited.
  if (!CreateProcessW(startable->c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    const DWORD number = GetLastError();
    return LaunchFailure{static_cast<long>(number), DescribeFailure(number, program)};
  }
  const ProcessHandles handles(process);
  const long number = wait ? wait(process.hProcess) : BlockUntilSignalled(process.hProcess);
  if (number == 0) return std::nullopt;
  // The program may still run: this is no end of it.
  throw ProcessWaitError(number, win32::SystemMessage(static_cast<DWORD>(number)) +
                                     ": cannot wait for \"" + program.ToUtf8() + "\" to end");
}

}  // namespace orvantis
