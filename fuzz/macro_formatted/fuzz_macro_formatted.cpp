// The HTML and RTF of formatted phrases as the macros meet them: their
// value macros expanded for the clipboard (results escaped as HTML or RTF
// text), the body of a stored HTML text, and text made safe for either; the
// first byte chooses the form. HTML text escaped and unescaped again is
// the text it was.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_convert.h"
#include "macros/display_expansion.h"
#include "macros/html_text.h"
#include "macros/macro_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::macros;
  if (size < 1 || size > 8192) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // RTF is 8-bit text, one unit per byte; HTML and plain text are UTF-8.
  std::u16string units;
  for (char c : bytes) units += char16_t(uint8_t(c));
  const std::u16string text = qym::UTF8ToWideString(bytes);
  static TMacroHandlers handlers = [] {
    TMacroHandlers h;
    // A value that gives its parameters back (with their "{#"), and one
    // with every character that needs escaping.
    h.Register(u"trim", [](TMacroCall& c) {
      c.SetResult(c.Params());
      return true;
    });
    h.Register(u"date", [](TMacroCall& c) {
      c.SetResult(u"<&\"\\{}\u00e9\r\n>");
      return true;
    });
    return h;
  }();
  TMacroState state;
  TDisplayExpansion expansion(handlers, state, nullptr);
  switch (data[0] % 4) {
    case 0: expansion.ExpandHtml(text); break;
    case 1: expansion.ExpandRtf(units); break;
    case 2: expansion.ExpandText(text); break;
    default: {
      std::u16string body = text;
      ExtractHtmlBody(body);
      RtfEscaped(text);
      if (HtmlUnescaped(HtmlEscaped(text)) != text) __builtin_trap();
      break;
    }
  }
  return 0;
}
