#pragma once

// The two fonts of the start window, made together for a layout and freed once.

#include <windows.h>

#include "gdi_handles_win32.h"
#include "window_layout.h"

namespace orvantis::win32 {

class FontPair {
 public:
  FontPair() = default;
  // Start's font and the warning's, bold "MS Sans Serif" of the layout's heights.
  // A font the system cannot make is null: the control then keeps the system font.
  explicit FontPair(const StartWindowLayout& layout);

  HFONT Button() const { return button_.Get(); }
  HFONT Label() const { return label_.Get(); }

 private:
  GdiObject<HFONT> button_;
  GdiObject<HFONT> label_;
};

}  // namespace orvantis::win32
