// Scanning routines for phrase texts that carry macros between "{#" and
// "}": the characters around a position, case-insensitive searches that
// skip escaped tags, the closing tag of a nested macro and the "insert"
// macro naming a phrase. Positions are 1-based; 0 means not found.
#pragma once

#include "base/text_convert.h"

namespace qym {

// The one-character text holding #0: no character before the start or
// after the end of a text.
inline std::u16string EdgeSign() { return std::u16string(1, u'\0'); }

// The character at P - 1 as a one-character text; the edge sign when P is
// below 2 (or beyond the text).
std::u16string CharBefore(std::u16string_view text, int p);
// The character at P + 1; the edge sign when P is at least the length.
std::u16string CharAfter(std::u16string_view text, int p);
// The text behind the last "/"; the whole text when there is none.
std::u16string TextAfterSlash(std::u16string_view text);
// Position of "{#insert " + Name followed by "}" or a blank, without
// regard to case; 0 when absent.
int FindInsertMacro(std::u16string_view text, std::u16string_view name);
// Position of the first occurrence of Tag, without regard to case, that
// starts within FromPos..ToPos and is not preceded by three backslashes.
int FindTag(std::u16string_view text, std::u16string_view tag, int fromPos, int toPos);
// Position of the last occurrence of Sub without regard to case.
int LastPosText(std::u16string_view text, std::u16string_view sub);
// Position of the CloseTag that closes the OpenTag at StartPos, nested
// pairs counted; 0 when unmatched.
int FindClosingTag(std::u16string_view text, int startPos, std::u16string_view openTag, std::u16string_view closeTag);
// The text trimmed of blanks and control characters at both ends, with
// every remaining character from #0 to #31 replaced by a blank.
std::u16string CleanControlChars(std::u16string_view text);

}  // namespace qym
