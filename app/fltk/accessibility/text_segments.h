#pragma once

// The pieces of a read-only text a reader asks for by offset: the character, the
// word or the line around it. Offsets count code points, as AtkText's do.

#include <optional>
#include <string_view>

namespace orvantis::atk {

enum class Granularity { kCharacter, kWord, kLine };

// Code points [start, end) of a text.
struct Segment {
  int start = 0;
  int end = 0;
  bool operator==(const Segment&) const = default;
};

// The segment of `granularity` that holds `offset`: a word or a line takes the
// blank or line end that closes it with it. An offset at the text's end gives an
// empty character, or the last word or line. Nothing for an offset outside
// [0, length].
std::optional<Segment> SegmentAt(std::u32string_view text, int offset, Granularity granularity);

}  // namespace orvantis::atk
