#pragma once

#include <cstddef>

// The window's picture and icon, compiled in from this folder's files.
namespace orvantis::assets {

extern const unsigned char kBackgroundJpeg[];  // 398 x 385, 96 dpi
extern const std::size_t kBackgroundJpegSize;
extern const unsigned char kIconPng[];  // 32 x 32, 24-bit colour
extern const std::size_t kIconPngSize;

}  // namespace orvantis::assets
