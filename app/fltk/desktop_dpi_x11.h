#pragma once

namespace orvantis {

// The resolution that an X desktop asks its programs to draw at, as GNOME, KDE
// and Xfce publish it: the Xft.dpi resource in `resourceManager` (the text of the
// root window's RESOURCE_MANAGER property, null when there is none), multiplied
// by `gdkScale` (the GDK_SCALE environment variable, null when unset) when that
// is a whole number. Without a usable Xft.dpi it is 96.
int DesktopDpi(const char* resourceManager, const char* gdkScale);

}  // namespace orvantis
