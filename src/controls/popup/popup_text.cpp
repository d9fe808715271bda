/*
 * Pure functions that double ampersands, shorten and compare menu texts, counting lengths in
 * UTF-16 units.
 */
#include "controls/popup/popup_text.h"

#include "base/wide_case.h"

namespace qym::popup {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// `count` units of the text, one fewer when that would split a pair.
std::u16string_view Head(std::u16string_view text, size_t count) {
  if (count >= text.size()) return text;
  // A cut after the first half of a pair drops that half too, so the result may be one unit
  // shorter than asked.
  if (count > 0 && IsHighSurrogate(text[count - 1])) --count;
  return text.substr(0, count);
}

}  // namespace

std::u16string DoubleAmpersands(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    out += c;
    if (c == u'&') out += c;
  }
  return out;
}

std::u16string UndoubleAmpersands(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // The second of a pair is skipped: "&&&" becomes "&&", and a lone "&" stays.
    if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'&') ++i;
  }
  return out;
}

std::u16string CutCaption(std::u16string_view text, int maxLength) {
  // A negative length means no limit.
  if (maxLength < 0 || text.size() <= size_t(maxLength)) return std::u16string(text);
  return std::u16string(Head(text, size_t(maxLength))) + u"...";
}

std::u16string CutHint(std::u16string_view hint, int hintLength) {
  if (hint.empty() || hintLength <= 0) return {};
  if (hint.size() <= size_t(hintLength)) return std::u16string(hint);
  // The ellipsis counts towards the limit: a limit of 256 keeps at most 255 units and adds one.
  return std::u16string(Head(hint, size_t(hintLength - 1))) + u"\u2026";
}

bool BeginsWithLetter(std::u16string_view text, std::u16string_view typed) {
  // Nothing typed matches nothing, not everything.
  if (typed.empty() || text.size() < typed.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i)
    if (WideCharUpper(text[i]) != WideCharUpper(typed[i])) return false;
  return true;
}

bool IsSeparatorText(std::u16string_view text) { return text.empty() || text == u"-"; }

}  // namespace qym::popup
