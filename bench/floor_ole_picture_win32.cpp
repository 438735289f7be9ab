// Floor of the Windows start-up: the launcher's picture decoded by the same OLE
// picture loader, in a bare window of the launcher's size.
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include "embedded_assets.h"
#include "floor_window_win32.h"
#include "picture_win32.h"

namespace {

orvantis::win32::Picture picture;

void DrawDecoded(HDC context, const orvantis::LayoutRect& place) { picture.Draw(context, place); }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  const orvantis::win32::StartupClock clock;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  if (picture.Load({orvantis::assets::kBackgroundJpeg, orvantis::assets::kBackgroundJpegSize})) {
    return 1;
  }
  return orvantis::bench::RunFloorWindow(instance, clock, DrawDecoded, showCommand);
}
