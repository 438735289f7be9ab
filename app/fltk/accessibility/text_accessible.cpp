// A text a reader reads, the warning or the message, with AtkText over its code
// points.

#include <string>

#include "accessible_node.h"
#include "accessible_object.h"
#include "atk_callback.h"
#include "text_segments.h"

namespace orvantis::atk {
namespace {

// The node's text as code points, which AtkText's offsets count. The text is valid
// UTF-8 (the tree made it so), and its length bounds the reading.
std::u32string TextOf(gpointer instance) {
  const Node* node = NodeOf(instance);
  if (!node) return {};
  glong length = 0;
  gunichar* points = loaded->g_utf8_to_ucs4_fast(node->text.data(),
                                                 static_cast<glong>(node->text.size()), &length);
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

// The piece in `relation` to `offset`, its bounds in *start and *end; nothing, and
// -1 in both, for an offset outside the text.
gchar* Piece(AtkText* text, gint offset, Boundary boundary, Relation relation, gint* start,
             gint* end) {
  const std::u32string points = TextOf(text);
  const std::optional<Segment> segment = SegmentAround(points, offset, boundary, relation);
  if (!segment) {
    *start = *end = -1;
    return nullptr;
  }
  *start = segment->start;
  *end = segment->end;
  return NewString(points, segment->start, segment->end);
}

// A sentence and a paragraph are a line here, since each line of these texts is one.
Boundary BoundaryOf(AtkTextGranularity granularity) {
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
      return Boundary::kCharacter;
    case ATK_TEXT_GRANULARITY_WORD:
      return Boundary::kWordStart;
    default:
      return Boundary::kLineStart;
  }
}

Boundary BoundaryOf(AtkTextBoundary boundary) {
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR:
      return Boundary::kCharacter;
    case ATK_TEXT_BOUNDARY_WORD_START:
      return Boundary::kWordStart;
    case ATK_TEXT_BOUNDARY_WORD_END:
      return Boundary::kWordEnd;
    case ATK_TEXT_BOUNDARY_SENTENCE_END:
    case ATK_TEXT_BOUNDARY_LINE_END:
      return Boundary::kLineEnd;
    default:
      return Boundary::kLineStart;
  }
}

gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
  return Piece(text, offset, BoundaryOf(granularity), Relation::kAt, start, end);
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                       gint* end) {
  return Piece(text, offset, BoundaryOf(boundary), Relation::kAt, start, end);
}

gchar* GetTextBeforeOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                           gint* end) {
  return Piece(text, offset, BoundaryOf(boundary), Relation::kBefore, start, end);
}

gchar* GetTextAfterOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                          gint* end) {
  return Piece(text, offset, BoundaryOf(boundary), Relation::kAfter, start, end);
}

void InitText(gpointer iface, gpointer) {
  auto* textIface = static_cast<AtkTextIface*>(iface);
  textIface->get_text = Guarded<GetText>;
  textIface->get_character_count = Guarded<GetCharacterCount>;
  textIface->get_character_at_offset = Guarded<GetCharacterAtOffset>;
  textIface->get_caret_offset = Guarded<GetCaretOffset>;
  textIface->get_string_at_offset = Guarded<GetStringAtOffset>;
  textIface->get_text_at_offset = Guarded<GetTextAtOffset>;
  textIface->get_text_before_offset = Guarded<GetTextBeforeOffset>;
  textIface->get_text_after_offset = Guarded<GetTextAfterOffset>;
}

}  // namespace

GType TextAccessibleType() {
  static const GType type = RegisterAccessibleType(
      "OrvantisTextAccessible", {{loaded->atk_component_get_type(), Guarded<InitComponent>},
                                 {loaded->atk_text_get_type(), Guarded<InitText>}});
  return type;
}

}  // namespace orvantis::atk
