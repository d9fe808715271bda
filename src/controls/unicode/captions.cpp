#include "controls/unicode/captions.h"

#include "base/wide_case.h"

namespace qym {

size_t WideGetHotkeyPos(std::u16string_view caption) {
  size_t pos = 0;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (i + 1 >= caption.size()) break;
    // The character after an "&" is never an "&" of its own.
    if (caption[i + 1] != u'&') pos = i + 2;
    ++i;
  }
  return pos;
}

std::u16string WideGetHotkey(std::u16string_view caption) {
  const size_t pos = WideGetHotkeyPos(caption);
  return pos ? std::u16string(1, caption[pos - 1]) : std::u16string();
}

std::u16string WideStripHotkey(std::u16string_view text, bool farEast) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (farEast && text[i] == u'(' && i + 3 < text.size() && text[i + 1] == u'&' && text[i + 3] == u')') {
      i += 3;
      continue;
    }
    if (text[i] == u'&') {
      if (++i >= text.size()) break;
    }
    out += text[i];
  }
  return out;
}

bool WideSameCaption(std::u16string_view a, std::u16string_view b) {
  return WideCompareText(WideStripHotkey(a), WideStripHotkey(b)) == 0;
}

bool WideSameCaptionStr(std::u16string_view a, std::u16string_view b) {
  return WideCompareStr(WideStripHotkey(a), WideStripHotkey(b)) == 0;
}

bool IsWideCharAccel(char16_t c, std::u16string_view caption) {
  const std::u16string hotkey = WideGetHotkey(caption);
  return !hotkey.empty() && WideSameText(hotkey, std::u16string_view(&c, 1));
}

std::u16string WideGetShortHint(std::u16string_view hint) {
  const size_t bar = hint.find(u'|');
  return std::u16string(bar == std::u16string_view::npos ? hint : hint.substr(0, bar));
}

std::u16string WideGetLongHint(std::u16string_view hint) {
  const size_t bar = hint.find(u'|');
  return std::u16string(bar == std::u16string_view::npos ? hint : hint.substr(bar + 1));
}

}  // namespace qym
