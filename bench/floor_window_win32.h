#pragma once

// What the two Windows start-up floors share: a window of the launcher's style and
// client area at the system's resolution, with nothing in it but a picture, timed
// from the entry of wWinMain to the end of its first paint as the launcher's bench
// build times itself.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "resource_ids.h"
#include "startup_clock_win32.h"
#include "window_layout.h"

namespace orvantis::bench {

// Paints the picture into the client area, at the layout's place.
using PaintPicture = void (*)(HDC context, const LayoutRect& place);

inline PaintPicture floorPaint = nullptr;
inline const win32::StartupClock* floorClock = nullptr;
inline StartWindowLayout floorLayout;

inline LRESULT CALLBACK FloorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    floorPaint(context, floorLayout.picture);
    EndPaint(window, &paint);
    floorClock->FirstPaintEnded();
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Shows the window and runs its messages; the first paint ends the program.
inline int RunFloorWindow(HINSTANCE instance, const win32::StartupClock& clock, PaintPicture paint,
                          int showCommand) {
  // As the launcher does, so that the same system DLLs start the same way: without
  // comctl32 the floors took longer than the launcher itself under Wine.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  floorPaint = paint;
  floorClock = &clock;
  HDC screen = GetDC(nullptr);
  floorLayout = LayoutForDpi(GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT frame = {0, 0, floorLayout.clientWidth, floorLayout.clientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = FloorWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_FORM1));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = L"Floor";
  if (!RegisterClassExW(&windowClass)) return 1;
  HWND window = CreateWindowExW(0, L"Floor", L"Orvantis Demo", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 1;  // the first paint ends the program: a quit before it is a failure
}

}  // namespace orvantis::bench
