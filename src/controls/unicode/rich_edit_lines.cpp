/*
 * Converts positions and text between a rich-edit window, where a break is one character, and
 * callers who count two. Both position functions work out the number of breaks before a position
 * by asking the view about its lines; the selection functions build on them. The line list sends
 * its edits through the same view and switches between plain and rich text when loading and
 * saving.
 */
#include "controls/unicode/rich_edit_lines.h"

#include "base/streams.h"
#include "base/wide_strings.h"
#include "controls/unicode/uni_errors.h"

namespace qym {

int RichToCrLfPosition(IRichEditView& view, int position, bool wordWrap) {
  if (position <= 0) return position;
  const int line = view.LineFromChar(position);
  if (!wordWrap) return position + line;  // every line before it ended in a break
  // The characters before the line that no line holds are its breaks.
  int held = 0;
  for (int i = 0; i < line; ++i) held += view.LineLength(view.LineIndex(i));
  return position + view.LineIndex(line) - held;
}

// Walks the lines, counting a break wherever a line starts beyond the end of the previous one; a
// wrapped line starts right at that end and adds none. With "ab", break, "cd", position 4 passes
// one break and gives 3.
int CrLfToRichPosition(IRichEditView& view, int position) {
  if (position <= 0) return position;
  int breaks = 0;  // breaks passed
  int end = 0;     // where the previous line ended, in the window's counting
  // Runs one past the last line; a negative start there ends the walk.
  for (int i = 0, n = view.LineCount(); i <= n; ++i) {
    const int start = view.LineIndex(i);
    if (start < 0 || position < start + breaks) break;
    if (start > end) {
      ++breaks;
      ++end;
    }
    const int length = view.LineLength(start);
    end += length;
    if (position >= start + breaks && position < start + breaks + length) break;
  }
  return position - breaks;
}

TCrLfSelection RichSelection(IRichEditView& view, bool wordWrap) {
  int start = 0, end = 0;
  view.GetSel(start, end);
  const int crLfStart = RichToCrLfPosition(view, start, wordWrap);
  return {crLfStart, RichToCrLfPosition(view, end, wordWrap) - crLfStart};
}

void SetRichSelStart(IRichEditView& view, int start) {
  const int at = CrLfToRichPosition(view, start);
  view.SetSel(at, at);
}

// The start is read in the callers' counting first, so that adding the length stays in one unit.
void SetRichSelLength(IRichEditView& view, int length, bool wordWrap) {
  const int start = RichSelection(view, wordWrap).Start;
  view.SetSel(CrLfToRichPosition(view, start), CrLfToRichPosition(view, start + length));
}

void TRichEditLines::Insert(int index, std::u16string_view s) {
  int at = 0;
  std::u16string text;
  if (!InsertPlace(index, s, at, text)) return;
  text = WideAdjustLineBreaks(text, lbsCR);
  // The window makes one break of CR LF; a lone CR it might take as the
  // end of its last paragraph.
  const std::u16string sent = text == u"\r" ? u"\r\n" : text;
  view_.SetSel(at, at);
  view_.ReplaceSel(sent);
  int caret = 0, end = 0;
  view_.GetSel(caret, end);
  // The caret counts one character per break, so it is compared with the CR text and not with what
  // was sent.
  if (caret != at + int(text.size())) throw EOutOfResources("RichEdit line insertion error");
}

std::u16string TRichEditLines::Text() const { return TUniStrings::Text(); }

void TRichEditLines::SetText(std::u16string_view text) {
  // The destructor switches the notices on again even when setting the text throws.
  struct TNoticesOff {
    IRichEditView& view;
    explicit TNoticesOff(IRichEditView& v) : view(v) { view.SetChangeNotices(false); }
    ~TNoticesOff() { view.SetChangeNotices(true); }
  } off(view_);
  TMemoLines::SetText(text);
}

void TRichEditLines::SetUpdateState(bool updating) { view_.SetSelectionNotices(!updating); }

void TRichEditLines::LoadFromStreamBOM(TStream& stream, bool withBOM) {
  if (view_.PlainText()) {
    TMemoLines::LoadFromStreamBOM(stream, withBOM);
    return;
  }
  // Rich text is read from the current position to the end, and withBOM plays no part.
  const int64_t size = stream.Size() - stream.Position();
  std::string bytes(size_t(size > 0 ? size : 0), '\0');
  stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  view_.SetRichText(bytes);
}

void TRichEditLines::SaveToStreamBOM(TStream& stream, bool withBOM) {
  if (view_.PlainText()) {
    TMemoLines::SaveToStreamBOM(stream, withBOM);
    return;
  }
  const std::string rtf = view_.RichText();
  stream.WriteBuffer(rtf.data(), int64_t(rtf.size()));
}

}  // namespace qym
