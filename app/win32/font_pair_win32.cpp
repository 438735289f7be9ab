#include "font_pair_win32.h"

namespace orvantis::win32 {
namespace {

// A bold "MS Sans Serif" whose characters are `pixels` high.
HFONT CreateBoldFont(int pixels) {
  return CreateFontW(-pixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

}  // namespace

FontPair::FontPair(const StartWindowLayout& layout)
    : button_(CreateBoldFont(layout.buttonFontHeight)),
      label_(CreateBoldFont(layout.labelFontHeight)) {}

}  // namespace orvantis::win32
