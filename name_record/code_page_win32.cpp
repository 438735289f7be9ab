// The system's ANSI code page, one character at a time.
#include <windows.h>

#include "code_page.h"

namespace orvantis {
namespace {

// A byte that is no character on its own in this code page (a lead byte of a
// double-byte code page) stands for itself as a private-use character, so that
// every byte still survives the trip through a character and back.
constexpr char16_t kUnmappedByteBase = 0xF700;

}  // namespace

unsigned char ToAnsiCode(char16_t character) {
  if (character >= kUnmappedByteBase && character <= kUnmappedByteBase + 0xFF) {
    return static_cast<unsigned char>(character - kUnmappedByteBase);
  }
  const wchar_t wide = static_cast<wchar_t>(character);
  char bytes[4] = {};
  BOOL usedDefault = FALSE;
  // No best fit: "ā" becomes "?", not "a", as it does on every other platform.
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes,
                                         sizeof bytes, "?", &usedDefault);
  if (length != 1 || usedDefault) return '?';
  return static_cast<unsigned char>(bytes[0]);
}

char16_t FromAnsiCode(unsigned char code) {
  const char byte = static_cast<char>(code);
  wchar_t wide = 0;
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) != 1) {
    return static_cast<char16_t>(kUnmappedByteBase + code);
  }
  return static_cast<char16_t>(wide);
}

}  // namespace orvantis
