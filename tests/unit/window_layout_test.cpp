#include "window_layout.h"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

TEST(MulDivRounded, RoundsHalfAwayFromZeroAndRefusesWhatMulDivRefuses) {
  struct Case {
    int value, numerator, denominator, expected;
  };
  const Case cases[] = {
      {383, 144, 96, 575},   // 574.5 up
      {73, 120, 96, 91},     // 91.25 down
      {975, 144, 7200, 20},  // 19.5 up
      {-5, 1, 2, -3},        // -2.5 away from zero
      {5, 1, -2, -3},
      {-5, -1, 2, 3},
      {7, 3, 0, -1},                   // no divisor
      {0x40000000, 4, 2, -1},          // 2^31: one beyond an int
      {0x3FFFFFFF, 4, 2, 0x7FFFFFFE},  // the product beyond an int, the result not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDivRounded(c.value, c.numerator, c.denominator), c.expected)
        << c.value << " * " << c.numerator << " / " << c.denominator;
  }
}

TEST(LayoutForDpi, ScalesEveryFigureAndBothFonts) {
  struct Case {
    int dpi;
    int clientWidth, clientHeight;
    LayoutRect command1, lblClose, picture;
    int buttonFont, labelFont;
  };
  // Worked out by hand from the 96-dpi figures, x 1.25, 1.5 and 2.
  const Case cases[] = {
      {96, 400, 383, {236, 228, 73, 45}, {232, 28, 145, 25}, {0, 0, 398, 385}, 13, 16},
      {120, 500, 479, {295, 285, 91, 56}, {290, 35, 181, 31}, {0, 0, 498, 481}, 16, 20},
      {144, 600, 575, {354, 342, 110, 68}, {348, 42, 218, 38}, {0, 0, 597, 578}, 20, 24},
      {192, 800, 766, {472, 456, 146, 90}, {464, 56, 290, 50}, {0, 0, 796, 770}, 26, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const StartWindowLayout layout = LayoutForDpi(c.dpi);
    EXPECT_EQ(layout.dpi, c.dpi);
    EXPECT_EQ(layout.clientWidth, c.clientWidth);
    EXPECT_EQ(layout.clientHeight, c.clientHeight);
    EXPECT_EQ(layout.command1, c.command1);
    EXPECT_EQ(layout.lblClose, c.lblClose);
    EXPECT_EQ(layout.picture, c.picture);
    EXPECT_EQ(layout.buttonFontHeight, c.buttonFont);
    EXPECT_EQ(layout.labelFontHeight, c.labelFont);
  }
}

TEST(LayoutForDpi, AFailedQueryCountsAsTheDesignResolution) {
  EXPECT_EQ(LayoutForDpi(0), LayoutForDpi(96));
  EXPECT_EQ(LayoutForDpi(-1), LayoutForDpi(96));
}

TEST(LayoutForDpi, ControlsStayInsideTheClientAreaAtEveryScale) {
  for (int dpi = 72; dpi <= 480; ++dpi) {
    const StartWindowLayout layout = LayoutForDpi(dpi);
    for (const LayoutRect& control : {layout.command1, layout.lblClose}) {
      EXPECT_LE(control.left + control.width, layout.clientWidth) << dpi << " dpi";
      EXPECT_LE(control.top + control.height, layout.clientHeight) << dpi << " dpi";
    }
  }
}

TEST(MessageBoxLayoutForDpi, ScalesEveryFigureWithTheWindow) {
  const MessageBoxLayout design = MessageBoxLayoutForDpi(96);
  EXPECT_EQ(design.icon, (LayoutRect{16, 16, 48, 48}));
  EXPECT_EQ(design.textFontHeight, 14);
  EXPECT_EQ(design.buttonWidth, 80);
  EXPECT_EQ(design.buttonHeight, 30);
  // Twice the resolution, twice every figure (all of them whole at 96 dpi).
  const MessageBoxLayout doubled = MessageBoxLayoutForDpi(192);
  const auto twice = [](int value) { return 2 * value; };
  EXPECT_EQ(doubled, (MessageBoxLayout{
                         .dpi = 192,
                         .icon = {twice(design.icon.left), twice(design.icon.top),
                                  twice(design.icon.width), twice(design.icon.height)},
                         .iconFontHeight = twice(design.iconFontHeight),
                         .textLeft = twice(design.textLeft),
                         .textTop = twice(design.textTop),
                         .textRightMargin = twice(design.textRightMargin),
                         .textWrapWidth = twice(design.textWrapWidth),
                         .textMinWidth = twice(design.textMinWidth),
                         .textMinHeight = twice(design.textMinHeight),
                         .textFontHeight = twice(design.textFontHeight),
                         .buttonWidth = twice(design.buttonWidth),
                         .buttonHeight = twice(design.buttonHeight),
                         .buttonGap = twice(design.buttonGap),
                         .buttonRightMargin = twice(design.buttonRightMargin),
                         .buttonBottomMargin = twice(design.buttonBottomMargin),
                     }));
  EXPECT_EQ(MessageBoxLayoutForDpi(144).textFontHeight, 21);
  EXPECT_EQ(MessageBoxLayoutForDpi(0), design);
}

TEST(StartWindowColoursFor, AreTheFormsWhiteAndRedUnlessHighContrastGivesTheSchemesPair) {
  const RgbColour black = {0, 0, 0};
  const RgbColour white = {255, 255, 255};
  const ColourPair highContrastBlack = {white, black};  // Windows' window text on window
  const ColourPair highContrastWhite = {black, white};
  const ColourPair dimGrey = {{64, 64, 64}, {80, 80, 80}};  // any scheme, however poor
  struct Case {
    bool highContrast;
    ColourPair system;
    StartWindowColours expected;
  };
  const Case cases[] = {
      // Off, the scheme is not the form's business: white, and red on white.
      {false, highContrastBlack, {white, {{255, 0, 0}, white}}},
      {false, dimGrey, {white, {{255, 0, 0}, white}}},
      // On, the user's pair for both, whatever it is.
      {true, highContrastBlack, {black, {white, black}}},
      {true, highContrastWhite, {white, {black, white}}},
      {true, dimGrey, {{80, 80, 80}, dimGrey}},
  };
  for (const Case& c : cases) {
    const StartWindowColours chosen = StartWindowColoursFor(c.highContrast, c.system);
    EXPECT_EQ(chosen, c.expected) << "high contrast " << c.highContrast << ", system text "
                                  << int(c.system.text.red) << ", background "
                                  << int(c.system.background.red);
  }
}

}  // namespace
}  // namespace orvantis
