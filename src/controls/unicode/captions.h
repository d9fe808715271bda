// Captions with an accelerator ("&File"), and the two parts of a hint
// ("short|long"). UTF-16 throughout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

// The 1-based position of the character after the last single "&" ("&&"
// is an escaped ampersand; an "&" at the very end counts as none); 0 when
// there is none.
size_t WideGetHotkeyPos(std::u16string_view caption);
// That character as a one-character string, or empty.
std::u16string WideGetHotkey(std::u16string_view caption);
// The caption without its "&" characters ("&&" becomes "&"). With
// `farEast`, an accelerator group "(&X)" goes as a whole, as such locales
// write accelerators.
std::u16string WideStripHotkey(std::u16string_view text, bool farEast = false);
// The stripped captions are equal without regard to case / with regard to
// case.
bool WideSameCaption(std::u16string_view a, std::u16string_view b);
bool WideSameCaptionStr(std::u16string_view a, std::u16string_view b);
// Whether the typed character is the caption's accelerator (without regard
// to case).
bool IsWideCharAccel(char16_t c, std::u16string_view caption);

// Gives every caption that has no accelerator one of its own letters that
// no other caption uses: the first free letter that starts a word, else
// the first free letter or digit. Captions that have one keep it (their
// letters count as used); a caption with no free letter stays as it is.
void AssignAccelerators(std::vector<std::u16string>& captions);

// The part before the first "|", the whole hint when there is none.
std::u16string WideGetShortHint(std::u16string_view hint);
// The part after the first "|", the whole hint when there is none.
std::u16string WideGetLongHint(std::u16string_view hint);

}  // namespace qym
