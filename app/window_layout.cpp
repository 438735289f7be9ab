#include "window_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace orvantis {
namespace {

// The layout at 96 dpi.
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 383;
constexpr LayoutRect kCommand1 = {236, 228, 73, 45};
constexpr LayoutRect kLblClose = {232, 28, 145, 25};
constexpr LayoutRect kPicture = {0, 0, 398, 385};
constexpr int kButtonFontHundredthsOfPoints = 975;
constexpr int kLabelFontHundredthsOfPoints = 1200;
constexpr int kHundredthsOfPointsPerInch = 7200;

// The message box at 96 dpi.
constexpr MessageBoxLayout kMessageBox = {
    .dpi = kDesignDpi,
    .icon = {16, 16, 48, 48},
    .iconFontHeight = 28,
    .textLeft = 80,
    .textTop = 16,
    .textRightMargin = 16,
    .textWrapWidth = 300,
    .textMinWidth = 200,
    .textMinHeight = 48,
    .textFontHeight = 14,
    .buttonWidth = 80,
    .buttonHeight = 30,
    .buttonGap = 10,
    .buttonRightMargin = 16,
    .buttonBottomMargin = 14,
};

int Scale(int value, int dpi) { return MulDivRounded(value, dpi, kDesignDpi); }

LayoutRect Scale(const LayoutRect& rect, int dpi) {
  return {Scale(rect.left, dpi), Scale(rect.top, dpi), Scale(rect.width, dpi),
          Scale(rect.height, dpi)};
}

}  // namespace

int MulDivRounded(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  const std::int64_t half = (denominator < 0 ? -static_cast<std::int64_t>(denominator)
                                             : static_cast<std::int64_t>(denominator)) /
                            2;
  // Half away from zero: the product moves half the divisor away from zero before
  // the division truncates towards zero.
  const std::int64_t quotient = (product + (product < 0 ? -half : half)) / denominator;
  if (quotient > INT_MAX || quotient < INT_MIN) return -1;
  return static_cast<int>(quotient);
}

StartWindowLayout LayoutForDpi(int dpi) {
  if (dpi < 1) dpi = kDesignDpi;
  StartWindowLayout layout;
  layout.dpi = dpi;
  layout.clientWidth = Scale(kClientWidth, dpi);
  layout.clientHeight = Scale(kClientHeight, dpi);
  layout.command1 = Scale(kCommand1, dpi);
  layout.lblClose = Scale(kLblClose, dpi);
  layout.picture = Scale(kPicture, dpi);
  layout.buttonFontHeight =
      MulDivRounded(kButtonFontHundredthsOfPoints, dpi, kHundredthsOfPointsPerInch);
  layout.labelFontHeight =
      MulDivRounded(kLabelFontHundredthsOfPoints, dpi, kHundredthsOfPointsPerInch);
  return layout;
}

MessageBoxLayout MessageBoxLayoutForDpi(int dpi) {
  if (dpi < 1) dpi = kDesignDpi;
  return {
      .dpi = dpi,
      .icon = Scale(kMessageBox.icon, dpi),
      .iconFontHeight = Scale(kMessageBox.iconFontHeight, dpi),
      .textLeft = Scale(kMessageBox.textLeft, dpi),
      .textTop = Scale(kMessageBox.textTop, dpi),
      .textRightMargin = Scale(kMessageBox.textRightMargin, dpi),
      .textWrapWidth = Scale(kMessageBox.textWrapWidth, dpi),
      .textMinWidth = Scale(kMessageBox.textMinWidth, dpi),
      .textMinHeight = Scale(kMessageBox.textMinHeight, dpi),
      .textFontHeight = Scale(kMessageBox.textFontHeight, dpi),
      .buttonWidth = Scale(kMessageBox.buttonWidth, dpi),
      .buttonHeight = Scale(kMessageBox.buttonHeight, dpi),
      .buttonGap = Scale(kMessageBox.buttonGap, dpi),
      .buttonRightMargin = Scale(kMessageBox.buttonRightMargin, dpi),
      .buttonBottomMargin = Scale(kMessageBox.buttonBottomMargin, dpi),
  };
}

double ContrastRatio(const RgbColour& one, const RgbColour& other) {
  const auto luminance = [](const RgbColour& colour) {
    const auto linear = [](std::uint8_t channel) {
      const double value = channel / 255.0;
      return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
  };
  const double a = luminance(one);
  const double b = luminance(other);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

namespace {

// `from` moved `step` 255ths of the way to `to`, channel by channel.
RgbColour Blend(const RgbColour& from, const RgbColour& to, int step) {
  const auto channel = [step](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a + ((b - a) * step + (b >= a ? 127 : -127)) / 255);
  };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

// The text faded towards the background, so that a disabled caption looks it, but
// at most halfway and never below legible contrast.
RgbColour DisabledTextOn(const ColourPair& pair) {
  for (int step = 255 / 2; step > 0; --step) {
    const RgbColour faded = Blend(pair.text, pair.background, step);
    if (ContrastRatio(faded, pair.background) >= kLegibleTextContrast) return faded;
  }
  return pair.text;
}

}  // namespace

StartWindowColours StartWindowColoursFor(bool highContrast, const ColourPair& systemWindowColours) {
  if (!highContrast) {
    return {.background = kFormWhite,
            .warning = {kWarningRed, kFormWhite},
            .button = std::nullopt,
            .messageBox = std::nullopt};
  }
  const ColourPair& pair = systemWindowColours;
  const ButtonColours button = {.face = pair.background,
                                .border = pair.text,
                                .text = pair.text,
                                .disabledText = DisabledTextOn(pair)};
  return {.background = pair.background,
          .warning = pair,
          .button = button,
          .messageBox = MessageBoxColours{
              .message = pair, .icon = {pair.background, pair.text}, .button = button}};
}

}  // namespace orvantis
