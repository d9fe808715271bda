// Text routines of triggers: autotext alternatives, boundary character sets
// and the classification of a set the user typed. The editor's detail
// frames and the settings use them too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/macro_scan.h"  // EdgeSign: the text for no character (the edge of the typed text)

namespace qym {

// What may stand before or after a typed autotext.
enum TQymBoundaryMode : uint8_t {
  bmNothing = 0,
  bmAny = 1,
  bmDefault = 2,
  bmLetters = 3,
  bmDigits = 4,
  bmLineBreak = 5,
  bmTab = 6,
  bmBlank = 7,
  bmPeriod = 8,
  bmComma = 9,
  bmCustom = 10,
  bmPrefix = 11,  // after the autotext only: completed from a typed prefix
};

// The fixed sets.
inline constexpr char16_t kLetterChars[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr char16_t kDigitChars[] = u"0123456789";
inline constexpr char16_t kLineBreakChars[] = u"\r\n";

// The text up to the first "|"; all of it when there is none.
std::u16string FirstAutotext(std::u16string_view text);
// The alternatives of an autotext: split at "|", nothing trimmed, empty
// alternatives kept.
std::vector<std::u16string> SplitAtBars(std::u16string_view text);

// The stored form of a boundary character set: NUL, tab, LF and CR are
// the tokens "#0", "#9", "#10" and "#13"; a "#" that the characters after
// it would turn into a token ("#" followed by "0", "9", "10", "13" or "35")
// is "#35", every other "#" stands for itself. So every set comes back as
// it was, and a set stored before "#" was ever escaped reads as it always
// did, unless it holds "#35" right before one of those digit groups.
std::u16string EscapeCharSet(std::u16string_view text);
std::u16string UnescapeCharSet(std::u16string_view text);
// The set as the editor shows it: CR and tab become their key names between
// blanks, #0 and LF their tokens.
std::u16string CharSetToDisplayText(std::u16string_view text);
// Normalises a set typed by the user ("Enter", "Tab", "Space" and
// "Leezeichen" in any letter case become their characters) and classifies
// it.
uint8_t CharSetToBoundaryMode(std::u16string& chars, bool left);

}  // namespace qym
