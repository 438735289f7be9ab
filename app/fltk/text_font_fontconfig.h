#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvantis {

// The family of the installed sans-serif font that fontconfig matches best among
// those that hold a glyph for every character of `utf8Text` (line breaks and other
// control characters need none); nothing when no installed font holds them all,
// or when the text is not UTF-8. X's font renderer draws a whole text with one
// font, so a text in several scripts needs a font that covers them all.
std::optional<std::string> SansFamilyCovering(std::string_view utf8Text);

}  // namespace orvantis
