#pragma once

// The single-byte "ANSI" code page through which text becomes bytes: the record's
// contents and the scrambler's character codes.

namespace orvantis {

// The byte for `character`; a character the code page cannot hold becomes '?'.
unsigned char ToAnsiCode(char16_t character);

// The character for `code`. Every byte maps to some character, and
// ToAnsiCode(FromAnsiCode(b)) == b for every byte, so scrambled text survives the
// trip through UTF-16 and back.
char16_t FromAnsiCode(unsigned char code);

}  // namespace orvantis
