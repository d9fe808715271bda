// The lines and positions of a rich edit. The rich-edit window keeps a
// paragraph break as one CR, while the program counts a line break as CR LF:
// every position and text that crosses between them is converted, so that
// callers see CR LF breaks and positions counted with two characters per
// break.
#pragma once

#include <string>
#include <string_view>

#include "controls/unicode/memo_lines.h"

namespace qym {

// What the lines need of the rich-edit window (the window on Win32, a fake
// in tests). Positions are the window's own: one character per paragraph
// break; a line is a line on the screen (a wrapped paragraph has several).
class IRichEditView : public IMemoView {
 public:
  virtual int LineFromChar(int position) = 0;
  // The selection (the caret after a replacement: both at it).
  virtual void GetSel(int& start, int& end) = 0;
  // Switches the window's change notices on or off.
  virtual void SetChangeNotices(bool on) = 0;
  // Switches the selection-change notices on or off.
  virtual void SetSelectionNotices(bool on) = 0;
  // Whether files hold plain text (else rich text).
  virtual bool PlainText() = 0;
  // The content as rich text, and replaced by rich text.
  virtual std::string RichText() = 0;
  virtual void SetRichText(const std::string& rtf) = 0;
};

// A position of the window as the program counts it. With `wordWrap` only
// real breaks count, not the ends of wrapped lines.
int RichToCrLfPosition(IRichEditView& view, int position, bool wordWrap);
// A position as the program counts it in the window's counting; a position
// between the CR and the LF of a break is the break's.
int CrLfToRichPosition(IRichEditView& view, int position);

// The window's selection as the program counts it, and set from such
// counts.
struct TCrLfSelection {
  int Start = 0, Length = 0;
  bool operator==(const TCrLfSelection&) const = default;
};
TCrLfSelection RichSelection(IRichEditView& view, bool wordWrap);
void SetRichSelStart(IRichEditView& view, int start);
void SetRichSelLength(IRichEditView& view, int length, bool wordWrap);

class TRichEditLines : public TMemoLines {
 public:
  explicit TRichEditLines(IRichEditView& view) : TMemoLines(view), view_(view) {}

  // Inserts the line with one paragraph break; raises EOutOfResources
  // "RichEdit line insertion error" when the window did not take it whole.
  void Insert(int index, std::u16string_view s) override;
  // The lines, each followed by CR LF.
  std::u16string Text() const override;
  // Replaces the text without change notices.
  void SetText(std::u16string_view text) override;
  // Plain text as every string list loads and saves it; otherwise rich
  // text.
  void LoadFromStreamBOM(TStream& stream, bool withBOM) override;
  void SaveToStreamBOM(TStream& stream, bool withBOM) override;

 protected:
  // While the lines are updated (adding many), no selection notices.
  void SetUpdateState(bool updating) override;

 private:
  IRichEditView& view_;
};

}  // namespace qym
