// A Windows code page, one character at a time.
#include <windows.h>

#include "code_page.h"

namespace orvantis {
namespace {

// A byte that is no character on its own in this code page (a lead byte of a
// double-byte code page, any byte from 0x80 on in UTF-8) stands for itself as a
// private-use character, so that every byte still survives the trip through a
// character and back.
constexpr char16_t kUnmappedByteBase = 0xF700;

// UTF-8, UTF-7, GB18030 and a few stateful code pages refuse any flag, and UTF-8
// and UTF-7 a default character too; they have no best fit to turn off.
bool RefusesConversionFlags(CodePage codePage) {
  return codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == 54936 || codePage == 42 ||
         (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011);
}

}  // namespace

CodePage SystemCodePage() { return GetACP(); }

unsigned char ToAnsiCode(char16_t character, CodePage codePage) {
  // ASCII needs no conversion, and the reader relies on it in every code page.
  if (character < 0x80) return static_cast<unsigned char>(character);
  if (character >= kUnmappedByteBase && character <= kUnmappedByteBase + 0xFF) {
    return static_cast<unsigned char>(character - kUnmappedByteBase);
  }
  const wchar_t wide = static_cast<wchar_t>(character);
  char bytes[8] = {};
  int length = 0;
  BOOL usedDefault = FALSE;
  if (RefusesConversionFlags(codePage)) {
    length = WideCharToMultiByte(codePage, 0, &wide, 1, bytes, sizeof bytes, nullptr, nullptr);
  } else {
    // No best fit: "ā" becomes "?", not "a", as it does on every other platform.
    length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, "?",
                                 &usedDefault);
  }
  // Two bytes or more (a double-byte character, UTF-8 beyond ASCII) are no single
  // byte of the record.
  if (length != 1 || usedDefault) return '?';
  return static_cast<unsigned char>(bytes[0]);
}

char16_t FromAnsiCode(unsigned char code, CodePage codePage) {
  if (code < 0x80) return code;
  const char byte = static_cast<char>(code);
  wchar_t wide = 0;
  const DWORD flags =
      RefusesConversionFlags(codePage) && codePage != CP_UTF8 ? 0 : MB_ERR_INVALID_CHARS;
  if (MultiByteToWideChar(codePage, flags, &byte, 1, &wide, 1) != 1 || wide == 0xFFFD) {
    return static_cast<char16_t>(kUnmappedByteBase + code);
  }
  return static_cast<char16_t>(wide);
}

}  // namespace orvantis
