#include "text_segments.h"

namespace orvantis::atk {

std::optional<Segment> SegmentAt(std::u32string_view text, int offset, Granularity granularity) {
  const auto length = static_cast<int>(text.size());
  if (offset < 0 || offset > length) return std::nullopt;
  int from = offset;
  int to = offset;
  if (granularity == Granularity::kCharacter) {
    to = offset < length ? offset + 1 : offset;
  } else {
    const char32_t separator = granularity == Granularity::kWord ? U' ' : U'\n';
    while (from > 0 && text[static_cast<size_t>(from - 1)] != separator) --from;
    while (to < length && text[static_cast<size_t>(to)] != separator) ++to;
    if (to < length) ++to;  // the line or word takes its end with it
  }
  return Segment{from, to};
}

}  // namespace orvantis::atk
