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

TEST(ContrastRatio, MeasuresLuminanceContrastEitherWayRound) {
  const RgbColour black = {0, 0, 0};
  const RgbColour white = {255, 255, 255};
  struct Case {
    RgbColour one, other;
    double expected;
  };
  const Case cases[] = {
      {black, white, 21.0},
      {white, white, 1.0},
      {{255, 0, 0}, white, 4.0},                 // the form's red on white
      {{118, 118, 118}, white, 4.54},            // the lightest grey that is legible on white
      {{119, 119, 119}, white, 4.48},            // and one step too light
      {{255, 255, 0}, black, 19.56},             // yellow on black, a common scheme
      {{192, 192, 192}, {240, 240, 240}, 1.60},  // grey on grey, a disabled toolkit button
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ContrastRatio(c.one, c.other), c.expected, 0.01)
        << int(c.one.red) << " on " << int(c.other.red);
    EXPECT_DOUBLE_EQ(ContrastRatio(c.one, c.other), ContrastRatio(c.other, c.one));
  }
}

TEST(StartWindowColoursFor, AreTheFormsWhiteAndRedUnlessHighContrastGivesTheSchemesPair) {
  const RgbColour black = {0, 0, 0};
  const RgbColour white = {255, 255, 255};
  const ColourPair highContrastBlack = {white, black};  // Windows' window text on window
  const ColourPair highContrastWhite = {black, white};
  const ColourPair yellowOnBlack = {{255, 255, 0}, black};
  const ColourPair dimGrey = {{64, 64, 64}, {80, 80, 80}};  // any scheme, however poor
  // Off, the scheme is not the form's business: white, and red on white, and the
  // system's own button and message box.
  for (const ColourPair& system : {highContrastBlack, dimGrey}) {
    const StartWindowColours chosen = StartWindowColoursFor(false, system);
    EXPECT_EQ(chosen.background, white);
    EXPECT_EQ(chosen.warning, (ColourPair{{255, 0, 0}, white}));
    EXPECT_FALSE(chosen.button.has_value());
    EXPECT_FALSE(chosen.messageBox.has_value());
  }
  // On, the user's pair for everything, whatever it is.
  for (const ColourPair& system : {highContrastBlack, highContrastWhite, yellowOnBlack, dimGrey}) {
    SCOPED_TRACE(testing::Message() << "system text " << int(system.text.red) << ", background "
                                    << int(system.background.red));
    const StartWindowColours chosen = StartWindowColoursFor(true, system);
    EXPECT_EQ(chosen.background, system.background);
    EXPECT_EQ(chosen.warning, system);
    ASSERT_TRUE(chosen.button.has_value());
    EXPECT_EQ(chosen.button->face, system.background);
    EXPECT_EQ(chosen.button->text, system.text);
    EXPECT_EQ(chosen.button->border, system.text);
    ASSERT_TRUE(chosen.messageBox.has_value());
    EXPECT_EQ(chosen.messageBox->message, system);
    EXPECT_EQ(chosen.messageBox->icon, (ColourPair{system.background, system.text}));
    EXPECT_EQ(chosen.messageBox->button, *chosen.button);
  }
}

TEST(StartWindowColoursFor, ADisabledCaptionLooksDisabledAndStaysLegible) {
  const RgbColour black = {0, 0, 0};
  const RgbColour white = {255, 255, 255};
  struct Case {
    ColourPair system;
    RgbColour disabled;
  };
  const Case cases[] = {
      // Black on white fades until one step more would fall below 4.5:1; light
      // text on black stays legible halfway, and stops there.
      {{black, white}, {118, 118, 118}},
      {{white, black}, {128, 128, 128}},
      {{{255, 255, 0}, black}, {128, 128, 0}},
      // A pair already below 4.5:1 has nothing to spare: the text as it is.
      {{{64, 64, 64}, {80, 80, 80}}, {64, 64, 64}},
  };
  for (const Case& c : cases) {
    const ButtonColours button = *StartWindowColoursFor(true, c.system).button;
    EXPECT_EQ(button.disabledText, c.disabled)
        << int(c.system.text.red) << " on " << int(c.system.background.red);
  }
  // Every legible pair keeps a legible disabled caption that differs from the text.
  for (const ColourPair& system : {ColourPair{black, white}, ColourPair{white, black},
                                   ColourPair{{0, 0, 128}, {255, 255, 224}}}) {
    const ButtonColours button = *StartWindowColoursFor(true, system).button;
    EXPECT_GE(ContrastRatio(button.disabledText, system.background), kLegibleTextContrast);
    EXPECT_NE(button.disabledText, system.text);
  }
}

}  // namespace
}  // namespace orvantis
