#pragma once

namespace orvantis {

// The start window's layout at a display resolution. The window is designed in
// 96-dpi pixels (15 twips to the pixel); at any other resolution every figure
// is scaled by dpi / 96 and rounded as MulDiv rounds, so the window keeps its
// proportions and its text fits at every display scale.
inline constexpr int kDesignDpi = 96;

struct LayoutRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct StartWindowLayout {
  int dpi = kDesignDpi;
  int clientWidth = 0;
  int clientHeight = 0;
  LayoutRect command1;  // the Start button
  LayoutRect lblClose;  // the red warning
  LayoutRect picture;   // where the picture is drawn, scaled to this size
  // Character heights in pixels (a font's negative lfHeight): 9.75 pt and 12 pt.
  int buttonFontHeight = 0;
  int labelFontHeight = 0;

  friend bool operator==(const StartWindowLayout&, const StartWindowLayout&) = default;
};

// value * numerator / denominator, rounded half away from zero, as Win32's
// MulDiv does; -1 when the denominator is 0 or the result overflows an int.
int MulDivRounded(int value, int numerator, int denominator);

// The layout at `dpi` pixels to the inch; a resolution below 1 (a failed query)
// counts as 96.
StartWindowLayout LayoutForDpi(int dpi);

// The error message box of a view that draws its own (FLTK's has none that
// scales): the error icon at the top left, the text to its right, wrapped, and
// OK under the text at the bottom right. The box grows with its text; these are
// the fixed figures around it, at the same resolution as the start window.
struct MessageBoxLayout {
  int dpi = kDesignDpi;
  LayoutRect icon;
  int iconFontHeight = 0;  // the cross inside the icon
  int textLeft = 0;
  int textTop = 0;
  int textRightMargin = 0;
  int textWrapWidth = 0;  // longer lines wrap
  int textMinWidth = 0;
  int textMinHeight = 0;
  int textFontHeight = 0;
  int buttonWidth = 0;
  int buttonHeight = 0;
  int buttonGap = 0;  // between the text and OK
  int buttonRightMargin = 0;
  int buttonBottomMargin = 0;

  friend bool operator==(const MessageBoxLayout&, const MessageBoxLayout&) = default;
};

// The message box at `dpi`; a resolution below 1 counts as 96.
MessageBoxLayout MessageBoxLayoutForDpi(int dpi);

}  // namespace orvantis
