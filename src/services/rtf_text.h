// The plain text of a rich text (RTF): the characters it shows, paragraphs
// and line breaks as CR LF, tabs as tab characters. Fonts, colours,
// styles, pictures, fields' instructions and other destinations that show
// no text are left out; "\'hh" is read in the document's code page
// ("\ansicpgN", else the system's ANSI code page) and "\uN" as the
// character N. Damaged or hostile input gives what could be read, in time
// linear in its length.
#pragma once

#include <string>
#include <string_view>

namespace qym {

std::u16string RtfToPlainText(std::u16string_view rtf);

}  // namespace qym
