/*
 * Turns line numbers into character positions by asking the window, then edits by selecting a
 * range and replacing it. Nothing is cached here, so each call works on the window's current
 * lines. The edits use the window's own selection and do not restore it.
 */
#include "controls/unicode/memo_lines.h"

#include "base/wide_strings.h"
#include "controls/unicode/uni_errors.h"

namespace qym {

int TMemoLines::LineLengthOf(int line) const {
  const int start = view_.LineIndex(line);
  return start < 0 ? 0 : view_.LineLength(start);
}

int TMemoLines::Count() const {
  int count = view_.LineCount();
  // A text that ends in a line break gives the window an empty last line: "a" and CR LF make two
  // lines there, counted as 1 here.
  if (count > 0 && LineLengthOf(count - 1) == 0) --count;
  return count;
}

std::u16string TMemoLines::Get(int index) const {
  const int length = LineLengthOf(index);
  if (length > 65535) throw EOutOfResources("Line too long");
  if (length <= 0) return {};
  return view_.Line(index, length);
}

void TMemoLines::Put(int index, std::u16string_view s) {
  const int start = view_.LineIndex(index);
  if (start < 0) return;
  view_.SetSel(start, start + view_.LineLength(start));
  view_.ReplaceSel(s);
}

bool TMemoLines::InsertPlace(int index, std::u16string_view s, int& at, std::u16string& text) const {
  if (index < 0) return false;
  at = view_.LineIndex(index);
  if (at >= 0) {
    text = std::u16string(s) + u"\r\n";
    return true;
  }
  // The window lacks line `index`, so the text goes to the end of the line before. With "abc"
  // alone, index 1 gives `at` 0 + 3.
  at = view_.LineIndex(index - 1);
  if (at < 0) return false;
  const int length = view_.LineLength(at);
  if (length == 0) return false;
  at += length;
  text = u"\r\n" + std::u16string(s);
  return true;
}

void TMemoLines::Insert(int index, std::u16string_view s) {
  int at = 0;
  std::u16string text;
  if (!InsertPlace(index, s, at, text)) return;
  view_.SetSel(at, at);
  view_.ReplaceSel(text);
}

void TMemoLines::Delete(int index) {
  const int start = view_.LineIndex(index);
  if (start < 0) return;
  // Reaching to the next line's start takes the break along; without a next line only the
  // characters go.
  int end = view_.LineIndex(index + 1);
  if (end < 0) end = start + view_.LineLength(start);
  view_.SetSel(start, end);
  view_.ReplaceSel(u"");
}

void TMemoLines::Clear() { view_.SetText(u""); }

std::u16string TMemoLines::Text() const { return view_.Text(); }

void TMemoLines::SetText(std::u16string_view text) {
  const std::u16string adjusted = WideAdjustLineBreaks(text, lbsCRLF);
  if (adjusted != view_.Text()) view_.SetText(adjusted);
}

}  // namespace qym
