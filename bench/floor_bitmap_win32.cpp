// Floor of the Windows start-up with no decoding: the launcher's picture as an
// uncompressed bitmap compiled into the program, drawn straight from its bytes.
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "floor_window_win32.h"

namespace orvantis::assets {
extern const unsigned char kBackgroundBitmap[];  // a BMP file: header, then the pixels
extern const std::size_t kBackgroundBitmapSize;
}  // namespace orvantis::assets

namespace {

void DrawBitmap(HDC context, const orvantis::LayoutRect& place) {
  BITMAPFILEHEADER file;
  std::memcpy(&file, orvantis::assets::kBackgroundBitmap, sizeof file);
  const auto* info =
      reinterpret_cast<const BITMAPINFO*>(orvantis::assets::kBackgroundBitmap + sizeof file);
  const LONG width = info->bmiHeader.biWidth;
  const LONG height =
      info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  SetDIBitsToDevice(context, place.left, place.top, static_cast<DWORD>(width),
                    static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height),
                    orvantis::assets::kBackgroundBitmap + file.bfOffBits, info, DIB_RGB_COLORS);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  const orvantis::win32::StartupClock clock;
  return orvantis::bench::RunFloorWindow(instance, clock, DrawBitmap, showCommand);
}
