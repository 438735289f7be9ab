#include "dpi_win32.h"

#include "run_time_lookup.h"
#include "window_layout.h"

namespace orvantis::win32 {
namespace {

// Every function of Windows 10 that is looked up when the program starts rather
// than imported, so that the exe still loads on Windows 7 and 8.1. Each is null
// where the system lacks it.
struct LateBoundFunctions {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  GetDpiForWindowFunction getDpiForWindow = nullptr;
  AdjustWindowRectExForDpiFunction adjustWindowRectExForDpi = nullptr;
};

const LateBoundFunctions& Functions() {
  static const LateBoundFunctions functions = [] {
    LateBoundFunctions found;
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    found.getDpiForWindow =
        LookUp<LateBoundFunctions::GetDpiForWindowFunction>(user32, "GetDpiForWindow");
    found.adjustWindowRectExForDpi = LookUp<LateBoundFunctions::AdjustWindowRectExForDpiFunction>(
        user32, "AdjustWindowRectExForDpi");
    return found;
  }();
  return functions;
}

}  // namespace

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi;
}

int WindowDpi(HWND window) {
  const UINT dpi = Functions().getDpiForWindow ? Functions().getDpiForWindow(window) : 0;
  return dpi ? static_cast<int>(dpi) : SystemDpi();
}

SIZE FrameSizeForClient(int width, int height, int dpi, DWORD style, DWORD extendedStyle) {
  RECT frame = {0, 0, width, height};
  if (Functions().adjustWindowRectExForDpi) {
    Functions().adjustWindowRectExForDpi(&frame, style, FALSE, extendedStyle,
                                         static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
  }
  return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace orvantis::win32
