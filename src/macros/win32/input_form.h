// The input window of the input macro (`TInputForm`) and its memo that
// shows scroll bars only when its text needs them (`TAutoScrollMemo`).
// The window has no owner and stays above the program the user types into
// unless "Keep this input window on top" is unchecked; Ctrl+Enter confirms
// and Escape cancels from the memo; in single-line mode Enter confirms and
// line breaks never enter the text.
#pragma once

#include <windows.h>

#include <functional>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym::macros {

class TAutoScrollMemo : public TUniCustomMemo {
 public:
  std::wstring ClassName() const override { return L"TAutoScrollMemo"; }

  bool WantScroll() const { return wantScroll_; }
  // Stores the value and removes both scroll bars.
  void SetWantScroll(bool value);
  // Shows the bars the text needs (only while `WantScroll`).
  void UpdateScrollBars();
  // Ctrl+Enter in the memo.
  std::function<void()> OnConfirm;
  // Every change of the text.
  std::function<void()> OnTextChange;
  // Posted to the memo after a change of its text: the bars follow.
  static UINT WM_UpdateScrollBars();

 protected:
  void WindowCreated() override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void TextChanged() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Changed();
  void ShowBars(bool horizontal, bool vertical);
  bool wantScroll_ = true;
};

class TInputForm : public TUniForm {
 public:
  // `onTop`: the choice carried from one input window to the next
  // (`InputOnTop`); the window reads it when it shows and writes it back
  // when it hides.
  explicit TInputForm(bool& onTop);

  // `SetSingleLine`: a fixed border and one line, or a sizeable window.
  void SetSingleLine(bool single);
  // The question, shown above the text in one line (shortened with an
  // ellipsis when longer); none: the text starts at the top.
  void SetPrompt(const std::wstring& prompt);
  TUniLabel& PromptLabel() { return *prompt_; }
  bool SingleLine() const { return single_; }
  // Keeps the window above all others, or lets it go back among them.
  void SetStayOnTop(bool onTop);
  bool StayOnTop() const { return stayOnTop_; }

  // Shows the window modally beside whatever the caller placed it.
  int ShowInputModal();

  TAutoScrollMemo& InputMemo() { return *memo_; }
  TUniCheckBox& OnTopCheck() { return *onTopCheck_; }
  TUniCheckBox& SavePosCheck() { return *savePosCheck_; }
  TUniButton& OkBtn() { return *okBtn_; }
  TUniButton& CancelBtn() { return *cancelBtn_; }
  TUniButton& PasteBtn() { return *pasteBtn_; }

  // The smallest window size at the current dpi.
  SIZE MinimumSize();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Places the controls for the client size.
  void Layout();
  // The memo's top at 96 dpi: below the question when there is one.
  int MemoTop() const;
  // The client height for one line or several, with or without a question.
  void FitClientHeight();
  void Paste();

  bool& inputOnTop_;
  bool single_ = false;
  bool stayOnTop_ = true;
  TUniLabel* prompt_ = nullptr;
  TAutoScrollMemo* memo_ = nullptr;
  TUniCheckBox* onTopCheck_ = nullptr;
  TUniCheckBox* savePosCheck_ = nullptr;
  TUniButton* okBtn_ = nullptr;
  TUniButton* cancelBtn_ = nullptr;
  TUniButton* pasteBtn_ = nullptr;
};

}  // namespace qym::macros
