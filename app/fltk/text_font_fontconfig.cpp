/*
 * Finds a sans-serif family that can draw a whole text. The text's printable characters become a
 * fontconfig character set, the sans-serif request gets the configured and default substitutions,
 * and the installed fonts are walked in match order until one's coverage holds that set. Each
 * fontconfig object sits in a unique_ptr with its destroy function, so every early return frees
 * it.
 */
#include "text_font_fontconfig.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace orvantis {
namespace {

// Lets unique_ptr free each object with fontconfig's own destroy function.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* object) const { Free(object); }
};
using CharSet = std::unique_ptr<FcCharSet, Freer<FcCharSet, FcCharSetDestroy>>;
using Pattern = std::unique_ptr<FcPattern, Freer<FcPattern, FcPatternDestroy>>;
using FontSet = std::unique_ptr<FcFontSet, Freer<FcFontSet, FcFontSetDestroy>>;

// The characters that need a glyph; nothing when the text is not UTF-8.
CharSet CharactersToDraw(std::string_view utf8Text) {
  CharSet characters(FcCharSetCreate());
  if (!characters) return nullptr;
  const auto* bytes = reinterpret_cast<const FcChar8*>(utf8Text.data());
  int left = static_cast<int>(utf8Text.size());
  while (left > 0) {
    FcChar32 character = 0;
    // Gives the bytes one character took, or zero or less for a malformed sequence, which rejects
    // the whole text.
    const int used = FcUtf8ToUcs4(bytes, &character, left);
    if (used <= 0) return nullptr;
    // Control characters need no glyph and stay out of the set: a newline, 0x0A, is skipped.
    if (character >= 0x20 && character != 0x7F && !FcCharSetAddChar(characters.get(), character)) {
      return nullptr;
    }
    bytes += used;
    left -= used;
  }
  return characters;
}

}  // namespace

std::optional<std::string> SansFamilyCovering(std::string_view utf8Text) {
  const CharSet characters = CharactersToDraw(utf8Text);
  if (!characters || !FcInit()) return std::nullopt;
  Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
  if (!wanted) return std::nullopt;
  FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  // Every installed font, best match first; untrimmed, so that a font that adds
  // only the missing characters is not left out.
  FcResult result = FcResultNoMatch;
  const FontSet fonts(FcFontSort(nullptr, wanted.get(), FcFalse, nullptr, &result));
  if (!fonts) return std::nullopt;
  for (int index = 0; index < fonts->nfont; ++index) {
    FcCharSet* covered = nullptr;
    FcChar8* family = nullptr;
    if (FcPatternGetCharSet(fonts->fonts[index], FC_CHARSET, 0, &covered) == FcResultMatch &&
        FcCharSetIsSubset(characters.get(), covered) &&
        FcPatternGetString(fonts->fonts[index], FC_FAMILY, 0, &family) == FcResultMatch) {
      return std::string(reinterpret_cast<const char*>(family));
    }
  }
  return std::nullopt;
}

}  // namespace orvantis
