// The text a word-wrapped label shows when it is too long for its height:
// shortened word by word, followed by "...".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qym {

// The height the text takes when wrapped in the label's width (less the
// width of "...").
using TMeasureHeight = std::function<int(std::u16string_view text)>;

// Cuts the text before its last space or tab (its last character when it
// has none) until the text with "..." measures no higher than the label's
// client height or one line of the font. The text unchanged when it fits.
std::u16string ShortenWordWise(std::u16string_view text, int clientHeight, int fontHeight,
                               const TMeasureHeight& measure);

}  // namespace qym
