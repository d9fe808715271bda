// The rich edit: a Unicode rich-edit window ("RichEdit20W") with UTF-16
// text, lines and selection. The window keeps a paragraph break as one CR;
// the rich edit gives and takes text with CR LF breaks and counts positions
// with two characters per break, as every other edit of the program does,
// with word wrap too.
#pragma once

#include <memory>
#include <string>

#include "controls/unicode/alignment.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

class TUniCustomRichEdit : public TUniCustomMemo {
 public:
  TUniCustomRichEdit();
  ~TUniCustomRichEdit() override;
  std::wstring ClassName() const override { return L"TUniRichEdit"; }

  // CR LF counting.
  int SelStart() const override;
  void SetSelStart(int start) override;
  int SelLength() const override;
  void SetSelLength(int length) override;
  std::wstring SelText() const override;

  // Files of the lines hold plain UTF-16 text, else rich text.
  bool PlainText() const { return plainText_; }
  void SetPlainText(bool value) { plainText_ = value; }

  // The font style of the selection (of the first character), and set on
  // all of it.
  TFontStyles SelStyle() const;
  void SetSelStyle(TFontStyles style);
  // The alignment of the paragraphs of the selection.
  TAlignment ParagraphAlignment() const;
  void SetParagraphAlignment(TAlignment alignment);

  void Undo();
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();

  TNotifyEvent OnSelectionChange;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void SaveWindowState() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  std::unique_ptr<TUniStrings> CreateLines() override;

 private:
  class TView;
  // Whether a Return key goes to the window (a line break).
  bool TakesReturn() const;

  std::unique_ptr<TView> view_;
  std::string savedRichText_;
  bool plainText_ = false;
  int selectionNoticesOff_ = 0;
};

class TUniRichEdit : public TUniCustomRichEdit {};

}  // namespace qym
