#pragma once

#include <cstdint>
#include <optional>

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

// A colour of 8 bits a channel, as both views take it.
struct RgbColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

// A text colour and the background it is meant to be read on, as a desktop's
// colour scheme pairs them (Windows' window text on window, a theme's foreground
// on its background).
struct ColourPair {
  RgbColour text;
  RgbColour background;

  friend bool operator==(const ColourPair&, const ColourPair&) = default;
};

// The form's own colours: a white window with the warning in red on white.
inline constexpr RgbColour kFormWhite = {255, 255, 255};
inline constexpr RgbColour kWarningRed = {255, 0, 0};

// How far apart two colours are to the eye, as the contrast ratio of their
// relative luminances (sRGB): 1 for the same colour, 21 for black and white. Text
// of the start window's sizes wants at least 4.5.
double ContrastRatio(const RgbColour& one, const RgbColour& other);

// The least contrast that text of the window's sizes needs to be legible.
inline constexpr double kLegibleTextContrast = 4.5;

// A push button that the view draws itself: its face, the line around it, its
// caption when it can be pressed and when it cannot.
struct ButtonColours {
  RgbColour face;
  RgbColour border;
  RgbColour text;
  RgbColour disabledText;

  friend bool operator==(const ButtonColours&, const ButtonColours&) = default;
};

// The error message box that a view draws itself: the message on the box, the
// error icon's mark on its disc, and OK.
struct MessageBoxColours {
  ColourPair message;
  ColourPair icon;
  ButtonColours button;

  friend bool operator==(const MessageBoxColours&, const MessageBoxColours&) = default;
};

// What the start window draws in colour besides the picture: the client area
// around the picture, the warning on its box, and, under high contrast, Start and
// the error message box. Outside high contrast `button` and `messageBox` are
// empty: the system's (or the toolkit's) own button and box are part of the form.
// The Windows view leaves both to the system, whose common controls take the
// scheme's colours themselves.
struct StartWindowColours {
  RgbColour background;
  ColourPair warning;
  std::optional<ButtonColours> button;
  std::optional<MessageBoxColours> messageBox;

  friend bool operator==(const StartWindowColours&, const StartWindowColours&) = default;
};

// The form's white and red; under high contrast, everything in the pair the user's
// scheme gives for text on a window (`systemWindowColours`), which is ignored
// otherwise. Red on white is 4:1, below what text of the warning's size needs, and
// a scheme chosen for low vision is the user's own. Buttons take the scheme's
// text on its background with a line of the text around them; a disabled caption
// is the text faded towards the background only as far as it stays legible
// (kLegibleTextContrast), and stays the text itself when the scheme's own pair is
// below that. The message box's icon is the background's mark on a disc of the
// text.
StartWindowColours StartWindowColoursFor(bool highContrast, const ColourPair& systemWindowColours);

}  // namespace orvantis
