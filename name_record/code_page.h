#pragma once

// The code page through which text becomes bytes: the record's contents and the
// scrambler's character codes. One byte per character: a character that has no
// single byte of its own in the code page becomes '?'.

namespace orvantis {

// A Windows code page number: 1252, 1251, 932, 65001 (UTF-8) and so on.
using CodePage = unsigned;

inline constexpr CodePage kWindows1252 = 1252;

// The system's ANSI code page on Windows, which the record's reader uses too;
// Windows-1252 elsewhere.
CodePage SystemCodePage();

// The byte for `character`. A character below 0x80 is its own byte in every code
// page. Never fails: a character with no single byte of its own becomes '?'.
unsigned char ToAnsiCode(char16_t character, CodePage codePage = SystemCodePage());

// The character for `code`. Every byte maps to some character, and
// ToAnsiCode(FromAnsiCode(b)) == b for every byte, so scrambled text survives the
// trip through UTF-16 and back.
char16_t FromAnsiCode(unsigned char code, CodePage codePage = SystemCodePage());

}  // namespace orvantis
