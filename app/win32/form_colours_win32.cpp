#include "form_colours_win32.h"

namespace orvantis::win32 {
namespace {

RgbColour SystemColour(int index) {
  const COLORREF colour = GetSysColor(index);
  return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

}  // namespace

bool SystemHighContrastOn() {
  HIGHCONTRASTW highContrast{};
  highContrast.cbSize = sizeof highContrast;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof highContrast, &highContrast, 0) &&
         (highContrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

FormColours::FormColours(HighContrastQuery highContrastOn) : highContrastOn_(highContrastOn) {
  Update();
}

void FormColours::Update() {
  const bool highContrast = highContrastOn_ != nullptr && highContrastOn_();
  colours_ = StartWindowColoursFor(highContrast, {.text = SystemColour(COLOR_WINDOWTEXT),
                                                  .background = SystemColour(COLOR_WINDOW)});
  // The new brushes are in place before the old ones go.
  GdiObject<HBRUSH> background(CreateSolidBrush(ToColorRef(colours_.background)));
  GdiObject<HBRUSH> warning(CreateSolidBrush(ToColorRef(colours_.warning.background)));
  background_ = std::move(background);
  warning_ = std::move(warning);
}

}  // namespace orvantis::win32
