// What Windows does to the launcher when the user ends the session all the same,
// for the tests under Wine. Wine's own session end (wineboot) stops at the first
// program that asks it to wait and tells that program the session goes on, so it
// never gets this far.
//
//   orvantis_session_end MILLISECONDS
//
// Asks the launcher's window whether the session may end (WM_QUERYENDSESSION), then
// tells it that the session ends whatever it answered (WM_ENDSESSION with TRUE), and
// ends the launcher's process once it has answered, or once MILLISECONDS have
// passed without an answer, as Windows ends the programs of a session that is
// ending. Then it says whether each program the launcher started still ran at that
// moment, and ends them too. Prints, one line each:
//   query answer=N
//   end answered=0|1 ms=N
//   launcher ended=0|1
//   started pid=N name=NAME running=0|1
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr wchar_t kWindowClass[] = L"Form1";
constexpr wchar_t kWindowTitle[] = L"Orvantis Demo";
// The exit status of a program that the session's end ended, as the tests see it.
constexpr UINT kEndedBySession = 0x5E55;

struct Started {
  DWORD id;
  HANDLE process;
  char name[MAX_PATH];  // UTF-8
};

// The programs that `parent` started and that still run, opened so that they can
// be watched and ended. Taken before the session's end: once the launcher has
// gone, its children's parent id may name another process.
std::vector<Started> StartedBy(DWORD parent) {
  std::vector<Started> started;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return started;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent) continue;
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    Started program{entry.th32ProcessID, process, {}};
    WideCharToMultiByte(CP_UTF8, 0, entry.szExeFile, -1, program.name, MAX_PATH, nullptr, nullptr);
    started.push_back(program);
  }
  CloseHandle(snapshot);
  return started;
}

double NowMs() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: orvantis_session_end MILLISECONDS\n");
    return 2;
  }
  const auto allowed = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
  const HWND window = FindWindowW(kWindowClass, kWindowTitle);
  if (!window) {
    std::printf("no launcher window\n");
    return 2;
  }
  DWORD launcherId = 0;
  GetWindowThreadProcessId(window, &launcherId);
  const HANDLE launcher = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, launcherId);
  if (!launcher) {
    std::printf("the launcher's process could not be opened: error %lu\n", GetLastError());
    return 2;
  }
  const std::vector<Started> started = StartedBy(launcherId);

  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 5000, &result)) {
    std::printf("query answer=%lld\n", static_cast<long long>(result));
  } else {
    std::printf("query answer=none\n");
  }
  const double sent = NowMs();
  const LRESULT answered =
      SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_BLOCK, allowed, &result);
  std::printf("end answered=%d ms=%.0f\n", answered != 0, NowMs() - sent);
  // A launcher that quit by itself once it had answered needs no end.
  const bool ended = WaitForSingleObject(launcher, 0) == WAIT_OBJECT_0 ||
                     (TerminateProcess(launcher, kEndedBySession) &&
                      WaitForSingleObject(launcher, 10000) == WAIT_OBJECT_0);
  std::printf("launcher ended=%d\n", ended);
  CloseHandle(launcher);

  for (const Started& program : started) {
    const bool running = WaitForSingleObject(program.process, 0) == WAIT_TIMEOUT;
    std::printf("started pid=%lu name=%s running=%d\n", program.id, program.name, running);
    if (running) TerminateProcess(program.process, kEndedBySession);
    CloseHandle(program.process);
  }
  std::fflush(stdout);
  return ended ? 0 : 1;
}
