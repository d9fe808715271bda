// The "HTML Format" of the clipboard: an HTML fragment wrapped in its
// description header and a document, and the body of a stored HTML text.
#pragma once

#include <string>
#include <string_view>

namespace qym {

// `MakeClipboardHtml`: the header (version and the four byte offsets, each
// eight digits), then the document around the 8-bit fragment.
std::string MakeClipboardHtml(std::string_view fragment);

// `ExtractHtmlBody`: the part of a stored HTML text between its body tags;
// the text is left unchanged when that gives nothing. Phrases keep their
// HTML decoded, so the body needs no decoding.
void ExtractHtmlBody(std::u16string& html);

}  // namespace qym
