#pragma once

#include <windows.h>

#include "gdi_handles_win32.h"
#include "window_layout.h"

namespace orvantis::win32 {

// Whether the user has turned Windows' high contrast on (SPI_GETHIGHCONTRAST).
bool SystemHighContrastOn();

// Where a window learns whether high contrast is on: SystemHighContrastOn for the
// launcher. A test under Wine, which cannot turn high contrast on, passes its own.
using HighContrastQuery = bool (*)();

// The start window's colours (StartWindowColoursFor) with the brushes that paint
// them: under high contrast, the system's window text on its window colour.
class FormColours {
 public:
  explicit FormColours(HighContrastQuery highContrastOn);

  // Asks again, after a change of the system's colours or of high contrast.
  void Update();

  const StartWindowColours& Colours() const { return colours_; }
  HBRUSH BackgroundBrush() const { return background_.Get(); }
  HBRUSH WarningBrush() const { return warning_.Get(); }

 private:
  HighContrastQuery highContrastOn_;
  StartWindowColours colours_;
  GdiObject<HBRUSH> background_;
  GdiObject<HBRUSH> warning_;
};

inline COLORREF ToColorRef(const RgbColour& colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

}  // namespace orvantis::win32
