// The lines of a multi-line edit as a UTF-16 string list, kept in the
// window itself: line numbers are the window's.
#pragma once

#include <string>
#include <string_view>

#include "base/string_list.h"

namespace qym {

// What the lines need of the window (the edit on Win32, a fake in tests);
// positions in UTF-16 characters.
class IMemoView {
 public:
  virtual ~IMemoView() = default;
  virtual int LineCount() = 0;
  // The position where the line starts; -1 when the window has no such
  // line.
  virtual int LineIndex(int line) = 0;
  // The length of the line that holds the position.
  virtual int LineLength(int position) = 0;
  // The first `length` characters of the line.
  virtual std::u16string Line(int line, int length) = 0;
  virtual void SetSel(int start, int end) = 0;
  // Replaces the selection, without undo.
  virtual void ReplaceSel(std::u16string_view text) = 0;
  virtual std::u16string Text() = 0;
  virtual void SetText(std::u16string_view text) = 0;
};

class TMemoLines : public TUniStrings {
 public:
  explicit TMemoLines(IMemoView& view) : view_(view) {}

  // The window's lines, an empty last line not counted.
  int Count() const override;
  // Raises EOutOfResources "Line too long" past 65535 characters; a line
  // the window does not have is empty.
  std::u16string Get(int index) const override;
  // Replaces a line the window has; nothing for others.
  void Put(int index, std::u16string_view s) override;
  // Before line `index` when the window has it; else after the previous
  // line when that one has text; else nothing.
  void Insert(int index, std::u16string_view s) override;
  void Delete(int index) override;
  void Clear() override;
  // The window's whole text, no line break added.
  std::u16string Text() const override;
  // Line breaks become CR LF; an equal text leaves the window alone.
  void SetText(std::u16string_view text) override;

 protected:
  // Where Insert puts the line and the text it puts there (the line and a
  // break after it, or a break and the line); false when it puts none.
  bool InsertPlace(int index, std::u16string_view s, int& at, std::u16string& text) const;
  int LineLengthOf(int line) const;
  IMemoView& View() const { return view_; }

 private:
  IMemoView& view_;
};

}  // namespace qym
