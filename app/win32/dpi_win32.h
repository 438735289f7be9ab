#pragma once

// The display resolution on Windows: what a window's resolution is, and how large
// a window's frame must be for a client area, on every Windows from 7 on.

#include <windows.h>

namespace orvantis::win32 {

// The system's resolution: every window's before Windows 8.1, and the one a window
// starts with on the main monitor.
int SystemDpi();

// The resolution of the monitor `window` is on, where Windows 10 says it;
// otherwise the system's.
int WindowDpi(HWND window);

// The outer size of a window of `style` and `extendedStyle` (no menu) whose client
// area is `width` x `height` at `dpi`.
SIZE FrameSizeForClient(int width, int height, int dpi, DWORD style, DWORD extendedStyle);

}  // namespace orvantis::win32
