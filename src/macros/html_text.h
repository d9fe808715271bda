// HTML and RTF text as the macros meet it in formatted phrases: the body
// of a stored HTML text, text made safe to stand in an HTML or RTF
// document, and the entities a macro's parameters carry in HTML.
#pragma once

#include "base/text_convert.h"

namespace qym::macros {

// `ExtractHtmlBody`: the part of a stored HTML text between its body tags;
// the text is left unchanged when that gives nothing. Phrases keep their
// HTML decoded, so the body needs no decoding.
void ExtractHtmlBody(std::u16string& html);

// The text as HTML character data: "&", "<", ">" and the double quote
// become entities.
std::u16string HtmlEscaped(std::u16string_view text);
// The five entities above and "&nbsp;" (a blank) decoded; others stay.
std::u16string HtmlUnescaped(std::u16string_view text);

// The text as RTF: "\", "{" and "}" escaped, every character outside
// 7-bit ASCII as "\uN?", line breaks as "\par ".
std::u16string RtfEscaped(std::u16string_view text);

}  // namespace qym::macros
