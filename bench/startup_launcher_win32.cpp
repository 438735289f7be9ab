// The launcher built to time its own start-up, for bench/windows_startup.sh: the
// program's own run (RunLauncher, the same code as OrvantisDemo.exe's), with the
// start-up clock made at the entry of wWinMain and read when the window's first
// paint has ended. It watches the paint through a subclass of the window's
// procedure, so the shipped window carries nothing for it. Never shipped.
#include <windows.h>

#include "run_launcher_win32.h"
#include "startup_clock_win32.h"

namespace {

const orvantis::win32::StartupClock* startupClock = nullptr;
WNDPROC formProcedure = nullptr;

// Form1's own procedure first, so that its paint has ended when the clock is read.
LRESULT CALLBACK TimeFirstPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProcW(formProcedure, window, message, wParam, lParam);
  if (message == WM_PAINT) startupClock->FirstPaintEnded();  // ends the program
  return result;
}

// A named function, not a lambda: on 32-bit Windows a window procedure must be
// stdcall, and the subclassing needs the window, which RunLauncher hands over.
void WatchFirstPaint(orvantis::Form1& form) {
  formProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(form.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TimeFirstPaint)));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  const orvantis::win32::StartupClock entryClock;
  startupClock = &entryClock;
  return orvantis::win32::RunLauncher(instance, showCommand, WatchFirstPaint);
}
