// Display-time expansion of formatted phrases: RTF and HTML phrases (and
// the plain text that travels with them) are not run through the engine.
// Before they are pasted, their value macros are replaced by their results
// and every other macro is removed. In the plain text an insert macro
// naming exactly one phrase or variable gives its text too. Results put
// into HTML are escaped as HTML text, results put into RTF as RTF text, so
// that no character of a result breaks the document around it. The same
// walk expands the options of form macros before their fields are made.
#pragma once

#include "base/text_convert.h"
#include "macros/macro_handlers.h"

namespace qym::macros {

class TDisplayExpansion {
 public:
  // `store` may be none: insert macros then give nothing.
  TDisplayExpansion(const TMacroHandlers& handlers, TMacroState& state, IMacroStore* store)
      : handlers_(handlers), state_(state), store_(store) {}

  // `ExpandTextMacros` (and `ExpandFormOptionMacros`).
  std::u16string ExpandText(std::u16string_view text);
  // `ExpandHtmlMacros`: the phrase's HTML as text.
  std::u16string ExpandHtml(std::u16string_view html);
  // `ExpandRtfMacros`: the phrase's RTF, one unit per byte.
  std::u16string ExpandRtf(std::u16string_view rtf);

 private:
  enum class TFlavour { Text, Html, Rtf };
  std::u16string Expand(std::u16string_view text, TFlavour flavour);
  // The value of one token's body, as plain text; nothing when it gives none.
  std::u16string TokenValue(std::u16string_view body, TFlavour flavour);

  const TMacroHandlers& handlers_;
  TMacroState& state_;
  IMacroStore* store_;
};

}  // namespace qym::macros
