#pragma once

// The pieces of a read-only text a reader asks for by offset: the character, the
// word or the line at an offset, or the one before or after it. Offsets count
// code points, as AtkText's do.

#include <optional>
#include <string_view>

namespace orvantis::atk {

// Where pieces begin and end, as ATK's AtkTextBoundary names them. A word is a run
// of anything but blanks and line ends; a word-start piece runs from one word's
// start to the next one's (the word and the blanks after it), a word-end piece
// from one word's end to the next one's (the blanks before a word and the word).
// A line-start piece is a line with its line end, a line-end piece a line with the
// line end before it.
enum class Boundary { kCharacter, kWordStart, kWordEnd, kLineStart, kLineEnd };

// The piece at the offset, or the one just before or just after it.
enum class Relation { kBefore, kAt, kAfter };

// Code points [start, end) of a text.
struct Segment {
  int start = 0;
  int end = 0;
  bool operator==(const Segment&) const = default;
};

// The piece of `boundary` in `relation` to `offset`. An offset at the text's end
// is in the last piece, but for characters, where it is in none: the character
// there is empty. Before the first piece, and after the last, is an empty piece at
// the text's start or end. Nothing for an offset outside [0, length].
std::optional<Segment> SegmentAround(std::u32string_view text, int offset, Boundary boundary,
                                     Relation relation);

// A blank or a line end: what separates words.
bool IsBlank(char32_t point);

}  // namespace orvantis::atk
