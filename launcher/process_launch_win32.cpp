#include <windows.h>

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
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is named on its own and quoted on the command line, so the
  // system never tries a blank-separated prefix of its path ("C:\Program.exe").
  std::wstring commandLine = L"\"" + program.native() + L"\" " + win32::ToWide(argument);
  // Inheriting handles is harmless: the launcher holds none that can be inherited.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    const DWORD number = GetLastError();
    // Some texts name the program as "%1" ("%1 is not a valid Win32 application").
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
    return LaunchFailure{static_cast<long>(number), description};
  }
  const ProcessHandles handles(process);
  const long number = wait ? wait(process.hProcess) : BlockUntilSignalled(process.hProcess);
  if (number == 0) return std::nullopt;
  // The program may still run: this is no end of it.
  throw ProcessWaitError(number, win32::SystemMessage(static_cast<DWORD>(number)) +
                                     ": cannot wait for \"" + program.ToUtf8() + "\" to end");
}

}  // namespace orvantis
