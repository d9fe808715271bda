// Scanning routines for phrase texts that carry macros between "{#" and
// "}": the characters around a position, case-insensitive searches that
// skip escaped tags, the closing tag of a nested macro and the "insert"
// macro naming a phrase. Positions are 1-based; 0 means not found.
#pragma once

#include "base/text_convert.h"

namespace qym {

// The one-character text holding #0: no character before the start or
// after the end of a text.
inline WideString EdgeSign() { return WideString(1, u'\0'); }

// The character at P - 1 as a one-character text; the edge sign when P is
// below 2 (or beyond the text).
WideString CharBefore(WideStringView text, int p);
// The character at P + 1; the edge sign when P is at least the length.
WideString CharAfter(WideStringView text, int p);
// The text behind the last "/"; the whole text when there is none.
WideString TextAfterSlash(WideStringView text);
// Position of "{#insert " + Name followed by "}" or a blank, without
// regard to case; 0 when absent.
int FindInsertMacro(WideStringView text, WideStringView name);
// Position of the first occurrence of Tag, without regard to case, that
// starts within FromPos..ToPos and is not preceded by three backslashes.
int FindTag(WideStringView text, WideStringView tag, int fromPos, int toPos);
// Position of the last occurrence of Sub without regard to case.
int LastPosText(WideStringView text, WideStringView sub);
// Position of the CloseTag that closes the OpenTag at StartPos, nested
// pairs counted; 0 when unmatched.
int FindClosingTag(WideStringView text, int startPos, WideStringView openTag, WideStringView closeTag);
// The text trimmed of blanks and control characters at both ends, with
// every remaining character from #0 to #31 replaced by a blank.
WideString CleanControlChars(WideStringView text);

}  // namespace qym
