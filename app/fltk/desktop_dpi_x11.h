#pragma once

namespace orvantis {

// The resolution that an X desktop asks its programs to draw at, worked out as
// GTK 3 works out its own, so that the launcher grows with the desktop's GTK
// programs:
//   Xft.dpi × GDK_SCALE × GDK_DPI_SCALE, rounded.
// `resourceManager` is the text of the root window's RESOURCE_MANAGER property
// (null when there is none); its Xft.dpi counts as 96 when absent or malformed.
// `gdkScale` and `gdkDpiScale` are the environment variables (null when unset);
// GDK_SCALE counts only as a positive whole number and GDK_DPI_SCALE only as a
// positive number, anything else as 1. The result lies in 1 to 960.
int DesktopDpi(const char* resourceManager, const char* gdkScale, const char* gdkDpiScale);

}  // namespace orvantis
