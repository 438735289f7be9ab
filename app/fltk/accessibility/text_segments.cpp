#include "text_segments.h"

#include <vector>

namespace orvantis::atk {
namespace {

bool IsLineEnd(char32_t point) { return point == U'\n'; }

// Where pieces of `boundary` begin: ascending, from 0 to the text's length, both
// included, each once.
std::vector<int> Boundaries(std::u32string_view text, Boundary boundary) {
  const auto length = static_cast<int>(text.size());
  const auto at = [&text](int offset) { return text[static_cast<size_t>(offset)]; };
  std::vector<int> boundaries{0};
  for (int offset = 1; offset < length; ++offset) {
    bool found = false;
    switch (boundary) {
      case Boundary::kCharacter:
        found = true;
        break;
      case Boundary::kWordStart:
        found = IsBlank(at(offset - 1)) && !IsBlank(at(offset));
        break;
      case Boundary::kWordEnd:
        found = !IsBlank(at(offset - 1)) && IsBlank(at(offset));
        break;
      case Boundary::kLineStart:
        found = IsLineEnd(at(offset - 1));
        break;
      case Boundary::kLineEnd:
        found = IsLineEnd(at(offset));
        break;
    }
    if (found) boundaries.push_back(offset);
  }
  if (length > 0) boundaries.push_back(length);
  return boundaries;
}

}  // namespace

bool IsBlank(char32_t point) {
  return point == U' ' || (point >= U'\t' && point <= U'\r') || point == U'\u00a0' ||
         point == U'\u2028' || point == U'\u2029';
}

std::optional<Segment> SegmentAround(std::u32string_view text, int offset, Boundary boundary,
                                     Relation relation) {
  const auto length = static_cast<int>(text.size());
  if (offset < 0 || offset > length) return std::nullopt;
  const std::vector<int> boundaries = Boundaries(text, boundary);
  const auto count = static_cast<int>(boundaries.size());
  const auto bound = [&boundaries](int index) { return boundaries[static_cast<size_t>(index)]; };
  // The piece at the offset starts at boundary `index`; at the text's end that is
  // the last piece's start, or the end itself for characters.
  int index = 0;
  while (index + 1 < count && bound(index + 1) <= offset &&
         (bound(index + 1) < length || boundary == Boundary::kCharacter)) {
    ++index;
  }
  const auto piece = [&](int first) {
    if (first < 0) return Segment{0, 0};
    if (first + 1 >= count) return Segment{length, length};
    return Segment{bound(first), bound(first + 1)};
  };
  switch (relation) {
    case Relation::kBefore:
      return piece(index - 1);
    case Relation::kAt:
      return piece(index);
    case Relation::kAfter:
      break;
  }
  return piece(index + 1);
}

}  // namespace orvantis::atk
