// A screen reader's side of the launcher's window, through MSAA, for the tests
// under Wine: another process that reads the controls' names and states, listens
// for live-region events, and sends or posts what another program might. Each
// answer comes with the milliseconds it took. Prints one line per finding, UTF-8.
//
//   orvantis_msaa_reader read            names and states of the window, Start and the warning
//   orvantis_msaa_reader watch SECONDS   the live-region events of the next SECONDS,
//                                        and the name and state of each event's object
//   orvantis_msaa_reader close           WM_CLOSE sent to the window
//   orvantis_msaa_reader click           a click on Start posted to the window
#include <windows.h>
// Defines IID_IAccessible here: with the import library's copy Wine answers
// E_NOINTERFACE.
#include <initguid.h>
// After both, which it needs.
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr wchar_t kWindowClass[] = L"Form1";
constexpr wchar_t kWindowTitle[] = L"Orvantis Demo";
constexpr int kStartId = 101;
constexpr int kWarningId = 102;
constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED

double NowMs() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string Utf8(const wchar_t* text) {
  if (!text || !*text) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
  result.resize(static_cast<std::size_t>(length - 1));
  return result;
}

unsigned long long Number(HWND window) {
  return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window));
}

// The object's name and state, as a reader asks for them, on one line.
void PrintNameAndState(const char* what, IAccessible* object, VARIANT child, double started) {
  BSTR name = nullptr;
  const HRESULT named = object->get_accName(child, &name);
  VARIANT state;
  VariantInit(&state);
  const HRESULT stated = object->get_accState(child, &state);
  const double took = NowMs() - started;
  std::printf("%s name=\"%s\" name_result=0x%08lX state=0x%08lX state_result=0x%08lX ms=%.1f\n",
              what, Utf8(name).c_str(), static_cast<unsigned long>(named),
              state.vt == VT_I4 ? static_cast<unsigned long>(state.lVal) : 0ul,
              static_cast<unsigned long>(stated), took);
  SysFreeString(name);
  VariantClear(&state);
}

void Read(const char* what, HWND window) {
  const double started = NowMs();
  IAccessible* object = nullptr;
  const HRESULT got = AccessibleObjectFromWindow(
      window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, reinterpret_cast<void**>(&object));
  if (FAILED(got) || !object) {
    std::printf("%s error=0x%08lX ms=%.1f\n", what, static_cast<unsigned long>(got),
                NowMs() - started);
    return;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  PrintNameAndState(what, object, self, started);
  object->Release();
}

HWND LauncherWindow() {
  const HWND window = FindWindowW(kWindowClass, kWindowTitle);
  if (!window) {
    std::printf("no launcher window\n");
    std::exit(2);
  }
  return window;
}

HWND warningWindow = nullptr;
bool warningHeard = false;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                         DWORD) {
  std::printf("event=0x%04lX hwnd=%llu object=%ld child=%ld\n", static_cast<unsigned long>(event),
              Number(window), object, child);
  const double started = NowMs();
  IAccessible* accessible = nullptr;
  VARIANT target;
  VariantInit(&target);
  const HRESULT got = AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                                static_cast<DWORD>(child), &accessible, &target);
  if (SUCCEEDED(got) && accessible) {
    PrintNameAndState("event_object", accessible, target, started);
    accessible->Release();
  } else {
    std::printf("event_object error=0x%08lX\n", static_cast<unsigned long>(got));
  }
  VariantClear(&target);
  std::fflush(stdout);
  if (window == warningWindow) warningHeard = true;
}

int Watch(double seconds) {
  warningWindow = GetDlgItem(LauncherWindow(), kWarningId);
  // Out of context, as readers listen: the events come through this thread's queue.
  const HWINEVENTHOOK hook =
      SetWinEventHook(kLiveRegionChanged, kLiveRegionChanged, nullptr, OnWinEvent, 0, 0,
                      WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  if (!hook) {
    std::printf("no hook: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("watching warning=%llu\n", Number(warningWindow));
  std::fflush(stdout);
  const double deadline = NowMs() + seconds * 1000.0;
  while (!warningHeard) {
    const double left = deadline - NowMs();
    if (left <= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  UnhookWinEvent(hook);
  std::printf(warningHeard ? "heard the warning\n" : "no event for the warning\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int status = 0;
  if (command == "read") {
    const HWND window = LauncherWindow();
    Read("window", window);
    Read("start", GetDlgItem(window, kStartId));
    Read("warning", GetDlgItem(window, kWarningId));
  } else if (command == "watch" && argc > 2) {
    status = Watch(std::atof(argv[2]));
  } else if (command == "close") {
    const double started = NowMs();
    DWORD_PTR result = 0;
    const LRESULT answered =
        SendMessageTimeoutW(LauncherWindow(), WM_CLOSE, 0, 0, SMTO_BLOCK, 30000, &result);
    std::printf("close answered=%d ms=%.1f\n", answered != 0, NowMs() - started);
  } else if (command == "click") {
    const HWND window = LauncherWindow();
    const BOOL posted = PostMessageW(window, WM_COMMAND, MAKEWPARAM(kStartId, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(GetDlgItem(window, kStartId)));
    std::printf("click posted=%d\n", posted != 0);
  } else {
    std::printf("usage: orvantis_msaa_reader read | watch SECONDS | close | click\n");
    status = 2;
  }
  std::fflush(stdout);
  CoUninitialize();
  return status;
}
