// Windows-1252 stands in for the system's ANSI code page where there is none.
#include <array>
#include <stdexcept>
#include <string>

#include "code_page.h"

namespace orvantis {
namespace {

// 0x80..0x9F. The five bytes that Windows-1252 leaves undefined map to the C1
// controls of the same value, as Windows itself does, so every byte round-trips.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void RequireWindows1252(CodePage codePage) {
  if (codePage != kWindows1252) {
    throw std::invalid_argument("only Windows-1252 is known here, not code page " +
                                std::to_string(codePage));
  }
}

}  // namespace

CodePage SystemCodePage() { return kWindows1252; }

unsigned char ToAnsiCode(char16_t character, CodePage codePage) {
  RequireWindows1252(codePage);
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    return static_cast<unsigned char>(character);
  }
  for (unsigned index = 0; index < kHighControlRange.size(); ++index) {
    if (kHighControlRange[index] == character) return static_cast<unsigned char>(0x80 + index);
  }
  return '?';
}

char16_t FromAnsiCode(unsigned char code, CodePage codePage) {
  RequireWindows1252(codePage);
  if (code >= 0x80 && code < 0xA0) return kHighControlRange[code - 0x80];
  return code;
}

}  // namespace orvantis
