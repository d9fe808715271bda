// The "HTML Format" of the clipboard: an HTML fragment wrapped in its
// description header and a document, and the body of a stored HTML text.
#pragma once

#include <string>
#include <string_view>

#include "macros/html_text.h"

namespace qym {

// `MakeClipboardHtml`: the header (version and the four byte offsets, each
// eight digits), then the document around the 8-bit fragment.
std::string MakeClipboardHtml(std::string_view fragment);

// `ExtractHtmlBody` lives with the macros, which insert HTML bodies.
using macros::ExtractHtmlBody;

}  // namespace qym
