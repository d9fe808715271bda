/*
 * Walks a text token by token, copying what lies between the tokens and putting each token's
 * value, or nothing, in its place. The three public calls share Expand and differ only in the
 * flavour, which decides how a token's body is read and how its value is escaped. TokenValue gets
 * values through the handlers and the shared macro state, or from the store for insert macros.
 * Expanding can advance a variable, so the same text expanded twice may give different results.
 */
#include "macros/display_expansion.h"

#include "macros/html_text.h"
#include "macros/macro_syntax.h"
#include "macros/macro_table.h"
#include "base/wide_strings.h"

namespace qym::macros {

std::u16string TDisplayExpansion::ExpandText(std::u16string_view text) { return Expand(text, TFlavour::Text); }
std::u16string TDisplayExpansion::ExpandHtml(std::u16string_view html) { return Expand(html, TFlavour::Html); }
std::u16string TDisplayExpansion::ExpandRtf(std::u16string_view rtf) { return Expand(rtf, TFlavour::Rtf); }

std::u16string TDisplayExpansion::Expand(std::u16string_view text, TFlavour flavour) {
  std::u16string result;
  result.reserve(text.size());
  size_t from = 0;
  while (from < text.size()) {
    size_t open, close;
    if (!FindToken(text, from, open, close)) break;
    std::u16string_view before = text.substr(from, open - from);
    // In RTF a literal brace stands behind the escape character, which
    // goes with the macro.
    if (flavour == TFlavour::Rtf && !before.empty() && before.back() == u'\\') before.remove_suffix(1);
    result.append(before);
    // Skips the two opening characters and leaves out the closing brace: «{#date}» gives the body
    // "date". From the RTF «a\{#date\}b» the body is "date\", and TokenValue drops the backslash.
    const std::u16string value = TokenValue(text.substr(open + 2, close - open - 2), flavour);
    switch (flavour) {
      case TFlavour::Text: result += value; break;
      case TFlavour::Html: result += HtmlEscaped(value); break;
      case TFlavour::Rtf: result += RtfEscaped(value); break;
    }
    // Values go into a separate string and the walk resumes behind the token, so macro text inside
    // a value is not expanded here.
    from = close + 1;
  }
  result.append(text.substr(std::min(from, text.size())));
  return result;
}

std::u16string TDisplayExpansion::TokenValue(std::u16string_view body, TFlavour flavour) {
  // The escape character of RTF's closing brace belongs to the macro.
  if (flavour == TFlavour::Rtf && !body.empty() && body.back() == u'\\') body.remove_suffix(1);
  TTokenParts parts = SplitToken(body);
  const TMacroKind kind = GetKeywordKind(parts.Keyword);
  if (kind == mkValue) {
    std::u16string params = parts.Params;
    if (flavour == TFlavour::Html) params = std::u16string(WideTrim(HtmlUnescaped(params)));
    if (flavour == TFlavour::Rtf) params = std::u16string(WideTrim(params));
    const std::u16string token = params.empty() ? parts.Keyword : parts.Keyword + u" " + params;
    return handlers_.RunMacroHandler(token, state_) ? state_.MacroResult : std::u16string();
  }
  if (kind != mkInsert || flavour != TFlavour::Text || !store_) return {};
  std::u16string autotext = parts.Params;
  // The 8 characters erased are the space and "-random"; the lookup needs the autotext without the
  // option.
  if (const size_t at = autotext.find(u" -random"); at != std::u16string::npos) autotext.erase(at, 8);
  const std::vector<IMacroItem*> items = store_->FindAllByAutotext(autotext);
  if (items.size() != 1) return {};
  IMacroItem& item = *items[0];
  if (item.Kind() == IMacroItem::ikPhrase) return item.PlainText(true);
  if (item.Kind() != IMacroItem::ikVariable) return {};
  // Read before Advance, so the text gets the variable's current value and the step shows only at
  // the next use.
  const std::u16string value = Widen(std::to_string(item.Value()));
  item.Advance();
  return value;
}

}  // namespace qym::macros
