#pragma once

#include "xsettings_x11.h"

namespace orvantis {

// The resolution that an X desktop asks its programs to draw at, worked out from
// what GTK 3 reads, so that the launcher grows with the desktop's GTK programs:
//   Xft.dpi × GDK_SCALE × GDK_DPI_SCALE, rounded,
// with each factor taken where GTK 3 takes it:
// - the scale is GDK_SCALE when that is set at all, else the XSETTINGS manager's
//   Gdk/WindowScalingFactor, else 1;
// - the resolution is the manager's Gdk/UnscaledDPI when it publishes one and
//   GDK_SCALE is unset (the desktop's Xft/DPI then already holds its scale), else
//   its Xft/DPI, else the Xft.dpi resource; 96 when the one taken is unusable.
// GTK 3 scales its widgets by the scale and only its text by the resolution; the
// launcher, a picture and a button, scales everything by the product.
// `resourceManager` is the text of the root window's RESOURCE_MANAGER property
// (null when there is none). `xsettings` are the manager's settings (null when no
// manager runs). `gdkScale` and `gdkDpiScale` are the environment variables (null
// when unset). Each is read as GTK 3 reads it: GDK_SCALE with atol ("2.0" is 2,
// text that begins with no number 1), GDK_DPI_SCALE and Xft.dpi as the decimal
// number they begin with ("1.5x" is 1.5); a GDK_DPI_SCALE of 0 or no number counts
// as unset, and a negative one gives the text GTK's default resolution, 96.
// Where GTK 3 would take a scale below 1 (from either place) or a GDK_DPI_SCALE
// that is no finite number, the launcher takes 1. The result lies in 1 to 960.
int DesktopDpi(const char* resourceManager, const XSettings* xsettings, const char* gdkScale,
               const char* gdkDpiScale);

}  // namespace orvantis
