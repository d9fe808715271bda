// The "HTML Format" of the clipboard: an HTML fragment wrapped in its
// description header and a document, and the body of a stored HTML text.
#pragma once

#include <string>
#include <string_view>

namespace qym {

// `MakeClipboardHtml`: the header (version and the four byte offsets, each
// eight digits), then the document around the 8-bit fragment.
std::string MakeClipboardHtml(std::string_view fragment);

// `ExtractHtmlBody`: the part of a stored HTML text (its UTF-8 bytes, one
// per unit) between its body tags, decoded from UTF-8; the text is left
// unchanged when that gives nothing.
void ExtractHtmlBody(std::u16string& html);

}  // namespace qym
