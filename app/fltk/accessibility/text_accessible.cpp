// A text a reader reads, the warning or the message, with AtkText over its code
// points.

#include <string>

#include "accessible_node.h"
#include "accessible_object.h"
#include "text_segments.h"

namespace orvantis::atk {
namespace {

// The node's text as code points, which AtkText's offsets count.
std::u32string TextOf(gpointer instance) {
  const Node* node = NodeOf(instance);
  if (!node) return {};
  glong length = 0;
  gunichar* points = loaded->g_utf8_to_ucs4_fast(node->text.c_str(), -1, &length);
  std::u32string text(points, points + length);
  loaded->g_free(points);
  return text;
}

// Code points [from, to) of `points` as the UTF-8 string a reader receives and frees.
static_assert(sizeof(gunichar) == sizeof(char32_t));
gchar* NewString(const std::u32string& points, gint from, gint to) {
  return loaded->g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(points.data()) + from, to - from,
                                nullptr, nullptr, nullptr);
}

gchar* GetText(AtkText* text, gint start, gint end) {
  const std::u32string points = TextOf(text);
  const auto length = static_cast<gint>(points.size());
  if (end < 0 || end > length) end = length;
  if (start < 0) start = 0;
  if (start > end) start = end;
  return NewString(points, start, end);
}

gint GetCharacterCount(AtkText* text) { return static_cast<gint>(TextOf(text).size()); }

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
  const std::u32string points = TextOf(text);
  if (offset < 0 || static_cast<size_t>(offset) >= points.size()) return 0;
  return points[static_cast<size_t>(offset)];
}

gint GetCaretOffset(AtkText*) { return -1; }  // read-only text has no caret

// A sentence and a paragraph are a line here, since each line of these texts is one.
Granularity SegmentsOf(AtkTextGranularity granularity) {
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
      return Granularity::kCharacter;
    case ATK_TEXT_GRANULARITY_WORD:
      return Granularity::kWord;
    default:
      return Granularity::kLine;
  }
}

gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
  const std::u32string points = TextOf(text);
  const std::optional<Segment> segment = SegmentAt(points, offset, SegmentsOf(granularity));
  if (!segment) {
    *start = *end = -1;
    return nullptr;
  }
  *start = segment->start;
  *end = segment->end;
  return NewString(points, segment->start, segment->end);
}

void InitText(gpointer iface, gpointer) {
  auto* textIface = static_cast<AtkTextIface*>(iface);
  textIface->get_text = GetText;
  textIface->get_character_count = GetCharacterCount;
  textIface->get_character_at_offset = GetCharacterAtOffset;
  textIface->get_caret_offset = GetCaretOffset;
  textIface->get_string_at_offset = GetStringAtOffset;
}

}  // namespace

GType TextAccessibleType() {
  static const GType type = RegisterAccessibleType(
      "OrvantisTextAccessible",
      {{loaded->atk_component_get_type(), InitComponent}, {loaded->atk_text_get_type(), InitText}});
  return type;
}

}  // namespace orvantis::atk
