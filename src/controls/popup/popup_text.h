// The texts of popup menu entries: the ampersand doubling of stored column
// texts, captions cut to the menu's caption length, hints cut to the hint
// length, and the first-letter search's comparison. All UTF-16: a cut
// never splits a surrogate pair.
#pragma once

#include <string>
#include <string_view>

namespace qym::popup {

// A column text as stored: every "&" doubled.
std::u16string DoubleAmpersands(std::u16string_view text);
// A stored column text as given: every "&&" back to "&".
std::u16string UndoubleAmpersands(std::u16string_view text);

// The text shown for a column: longer than `maxLength` characters, it is
// cut to that many and "..." follows.
std::u16string CutCaption(std::u16string_view text, int maxLength);

// The hint shown for an entry: longer than `hintLength` characters, it is
// cut to `hintLength` - 1 and "…" follows; empty when there is nothing to
// show.
std::u16string CutHint(std::u16string_view hint, int hintLength);

// True when `text` begins with the typed character, without regard to
// case. A typed surrogate pair compares as the pair.
bool BeginsWithLetter(std::u16string_view text, std::u16string_view typed);

// A separator: each of the five column texts empty or "-".
bool IsSeparatorText(std::u16string_view text);

}  // namespace qym::popup
