/*
 * Finds, strips and assigns the "&" marks of captions and splits hints at the bar.
 * WideGetHotkeyPos is the scan behind the hotkey lookup, the accelerator test and
 * AssignAccelerators, while the caption comparisons work on text from WideStripHotkey.
 */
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
    // Steps over the marked character too, so "&&File" gives 0. A later mark replaces an earlier
    // one: "&A&B" gives 4, the B.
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
    // The group needs four characters from here: "Open(&O)" becomes "Open" with `farEast`, else
    // "Open(O)".
    if (farEast && text[i] == u'(' && i + 3 < text.size() && text[i + 1] == u'&' && text[i + 3] == u')') {
      i += 3;
      continue;
    }
    if (text[i] == u'&') {
      // The character after the mark is copied unexamined, which turns "R&&D" into "R&D"; a mark
      // at the very end is dropped.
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

void AssignAccelerators(std::vector<std::u16string>& captions) {
  auto lower = [](char16_t c) { return WideCharLower(c); };
  // A letter counts only if its cases differ, so scripts without case get no accelerator.
  auto usable = [](char16_t c) { return (c >= u'0' && c <= u'9') || WideCharLower(c) != WideCharUpper(c); };
  std::u16string used;
  // Existing accelerators are gathered from all captions first, so an earlier caption cannot take
  // a later one's letter.
  for (const std::u16string& c : captions)
    if (const size_t pos = WideGetHotkeyPos(c)) used += lower(c[pos - 1]);
  for (std::u16string& c : captions) {
    if (WideGetHotkeyPos(c) || c.empty()) continue;
    size_t chosen = std::u16string::npos;
    // The first pass accepts only word starts, the second any usable character: "File" and "Find"
    // become "&File" and "F&ind".
    for (int pass = 0; pass < 2 && chosen == std::u16string::npos; ++pass)
      for (size_t i = 0; i < c.size(); ++i) {
        const bool wordStart = i == 0 || !usable(c[i - 1]);
        if (c[i] == u'&' || !usable(c[i]) || (pass == 0 && !wordStart)) continue;
        if (used.find(lower(c[i])) != std::u16string::npos) continue;
        chosen = i;
        break;
      }
    if (chosen == std::u16string::npos) continue;
    used += lower(c[chosen]);
    c.insert(chosen, 1, u'&');
  }
}

}  // namespace qym
