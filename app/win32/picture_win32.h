#pragma once

// The start window's picture on Win32: decoded once from its JPEG by OLE's picture
// loader, scaled once for each resolution the window meets, drawn on every paint.

#include <windows.h>
// After windows.h, which it needs.
#include <ocidl.h>

#include <optional>
#include <span>
#include <string>

#include "gdi_handles_win32.h"
#include "window_layout.h"

namespace orvantis::win32 {

class Picture {
 public:
  Picture() = default;
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Decodes `jpeg` (OLE must be initialised on this thread). Returns what failed,
  // with the system's description, or nothing.
  std::optional<std::string> Load(std::span<const unsigned char> jpeg);

  // Makes the picture at `size`, to be drawn from then on. At the decoded size
  // nothing is made: the decoded bitmap is drawn pixel for pixel. Returns false
  // when the scaled bitmap could not be made.
  bool ScaleTo(SIZE size);

  // Draws at `place`'s top-left corner; the caller's clipping cuts what lies
  // beyond its window.
  void Draw(HDC context, const LayoutRect& place) const;

  // The decoded picture's own size; {0, 0} before a load.
  SIZE DecodedSize() const { return decodedSize_; }
  // The size that Draw draws at `place`.
  SIZE DrawnSize(const LayoutRect& place) const;

 private:
  // OLE's picture object, which owns the decoded bitmap.
  IPicture* ole_ = nullptr;
  HBITMAP decoded_ = nullptr;
  SIZE decodedSize_{};
  GdiObject<HBITMAP> scaled_;
  SIZE scaledSize_{};
};

}  // namespace orvantis::win32
