/*
 * Asks the user for text in a window whose memo works either as a single line or as many. Each
 * text change makes TAutoScrollMemo post itself a message, and on its arrival the text is measured
 * and the scroll bars are set to fit. TInputForm switches modes in SetSingleLine, strips line
 * breaks while single, and derives all positions from the client size in Layout. SetSingleLine and
 * SetPrompt both return the window to the standard size of its mode. The stay-on-top choice lives
 * in a bool owned by the caller, which has to outlive the form.
 */
#include "macros/win32/input_form.h"

#include <algorithm>

#include "controls/unicode/uni_translate.h"
#include "macros/run_time_windows.h"
#include "macros/win32/run_time_buttons.h"

namespace qym::macros {

namespace {

// Measures at 96 dpi.
constexpr int kMargin = kRunTimeMargin;
constexpr int kClientWidth = 320;
constexpr int kMemoTop = 8;
// The question above the memo, one line; the memo then starts below it.
constexpr int kPromptHeight = 15;
constexpr int kPromptGap = 4;
constexpr int kMultiMemoHeight = 95;
constexpr int kSingleMemoHeight = 21;
constexpr int kCheckHeight = 17;
constexpr int kCheckWidth = 220;
constexpr int kButtonWidth = kRunTimeButtonWidth;
constexpr int kButtonHeight = kRunTimeButtonHeight;
constexpr int kPasteWidth = 80;
constexpr int kPasteHeight = 23;
constexpr int kGap = kRunTimeGap;
// What the client area has beyond the memo's top, the two check boxes
// and the buttons.
constexpr int kSingleRest = 46;
constexpr int kMultiRest = 115;
// The numbers of the controls' texts in the language library.
constexpr int kOkText = 813;
constexpr int kCancelText = 814;
constexpr int kSavePosText = 1217;
constexpr int kOnTopText = 1224;
// The smallest window a user may size it to.
constexpr int kMinWindowWidth = 170;
constexpr int kMinWindowHeight = 134;

}  // namespace

// ---------------------------------------------------------------- memo

void TAutoScrollMemo::SetWantScroll(bool value) {
  wantScroll_ = value;
  // Both bars go at once; with value true they come back at the next UpdateScrollBars, if the text
  // needs them.
  ShowBars(false, false);
}

void TAutoScrollMemo::ShowBars(bool horizontal, bool vertical) {
  if (!handle_) return;
  ShowScrollBar(handle_, SB_HORZ, horizontal);
  ShowScrollBar(handle_, SB_VERT, vertical);
}

void TAutoScrollMemo::UpdateScrollBars() {
  if (!wantScroll_ || !handle_) return;
  // Showing or hiding a bar changes the client area, which sends WM_SIZE and leads back here. The
  // flag ends that nested call; it is shared by all memos of the thread.
  static thread_local bool updating = false;
  if (updating) return;
  updating = true;
  RECT client;
  GetClientRect(handle_, &client);
  HDC dc = GetDC(handle_);
  // A fresh device context carries the system font, so the memo's own font has to be selected for
  // the extents to be right.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(handle_, WM_GETFONT, 0, 0)));
  SIZE h{0, 0};
  GetTextExtentPoint32W(dc, L"H", 1, &h);
  const int lines = int(SendMessageW(handle_, EM_GETLINECOUNT, 0, 0));
  // Three lines of 16 pixels need 3 * 16 + 10 = 58.
  const int neededHeight = lines * h.cy + 10;
  int neededWidth = 0;
  if (WordWrap()) {
    // Wrapped text never exceeds the width, so the need is put below the client width.
    neededWidth = client.right - 10;
  } else {
    const std::wstring text = Text();
    size_t start = 0;
    // The comparison includes the end, so an empty text or an empty last line is still measured
    // once. For "ab\r\ncde" the passes cover 0 to 2 and 4 to 7, and the second ends the loop.
    while (start <= text.size()) {
      size_t end = text.find(L"\r\n", start);
      if (end == std::wstring::npos) end = text.size();
      SIZE extent{0, 0};
      GetTextExtentPoint32W(dc, text.c_str() + start, int(end - start), &extent);
      neededWidth = std::max(neededWidth, int(extent.cx) + 10);
      // Wider than the client: that is all the bars need to know.
      if (neededWidth > client.right || end == text.size()) break;
      start = end + 2;
    }
  }
  // The old font goes back before the context is released.
  SelectObject(dc, old);
  ReleaseDC(handle_, dc);
  const TScrollBars bars = MemoScrollBars(client.right, client.bottom, neededWidth, neededHeight, WordWrap());
  ShowBars(bars == TScrollBars::Horizontal || bars == TScrollBars::Both,
           bars == TScrollBars::Vertical || bars == TScrollBars::Both);
  updating = false;
}

void TAutoScrollMemo::WindowCreated() {
  TUniCustomMemo::WindowCreated();
  if (wantScroll_)
    UpdateScrollBars();
  else
    ShowBars(false, false);
}

void TAutoScrollMemo::Changed() {
  // The edit sets its own scroll bars after it reports the change: the
  // bars are settled once it is done.
  if (handle_) PostMessageW(handle_, WM_UpdateScrollBars(), 0, 0);
  // Runs at once, before the posted message has settled the bars.
  if (OnTextChange) OnTextChange();
}

bool TAutoScrollMemo::Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The parent's WM_COMMAND reaches the control here, with the notification code in the high word.
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) Changed();
  return TUniCustomMemo::Notify(msg, wParam, lParam, result);
}

// A multi-line edit reports no change for text set by the program.
void TAutoScrollMemo::TextChanged() {
  TUniCustomMemo::TextChanged();
  Changed();
}

UINT TAutoScrollMemo::WM_UpdateScrollBars() {
  // A registered number cannot clash with the edit control's own messages.
  static const UINT message = RegisterWindowMessageW(L"Quillorymatic.UpdateScrollBars");
  return message;
}

LRESULT TAutoScrollMemo::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_UpdateScrollBars()) {
    UpdateScrollBars();
    return 0;
  }
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // The key is swallowed even when no handler is set, so it never breaks the line.
  if (msg == WM_KEYDOWN && wParam == VK_RETURN && ctrl) {
    if (OnConfirm) OnConfirm();
    return 0;
  }
  // The character Ctrl+Enter makes stays out of the text.
  if (msg == WM_CHAR && (wParam == L'\n' || (wParam == L'\r' && ctrl))) return 0;
  // The edit takes the new size first; the bars are then measured against it.
  const LRESULT result = TUniCustomMemo::WndProc(msg, wParam, lParam);
  if (msg == WM_SIZE) UpdateScrollBars();
  return result;
}

// ---------------------------------------------------------------- form

TInputForm::TInputForm(bool& onTop)
    : TUniForm(L"TInputForm", L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
               WS_EX_TOPMOST | WS_EX_APPWINDOW, kClientWidth,
               kMemoTop + 2 * kCheckHeight + kButtonHeight + kMultiRest),
      inputOnTop_(onTop) {
  prompt_ = &Add<TUniLabel>();
  prompt_->SetName(L"PromptLabel");
  prompt_->SetAutoSize(false);
  prompt_->SetShowAccelChar(false);
  prompt_->SetEllipsisPosition(epEndEllipsis);
  prompt_->SetVisible(false);
  memo_ = &Add<TAutoScrollMemo>();
  memo_->SetName(L"InputMemo");
  onTopCheck_ = &Add<TUniCheckBox>();
  onTopCheck_->SetName(L"OnTopCheck");
  onTopCheck_->SetCaption(L"Keep this input window on top");
  savePosCheck_ = &Add<TUniCheckBox>();
  savePosCheck_->SetName(L"SavePosCheck");
  savePosCheck_->SetCaption(L"Save window position");
  pasteBtn_ = &Add<TUniButton>();
  pasteBtn_->SetName(L"SpeedButton1");
  pasteBtn_->SetCaption(L"&Paste");
  const TOkCancelButtons buttons = AddOkCancelButtons(*this, L"OkBtn");
  okBtn_ = buttons.Ok;
  cancelBtn_ = buttons.Cancel;

  onTopCheck_->OnClick = [this](TUniWinControl&) { SetStayOnTop(onTopCheck_->Checked()); };
  savePosCheck_->OnClick = [this](TUniWinControl&) { SetStayOnTop(onTopCheck_->Checked()); };
  pasteBtn_->OnClick = [this](TUniWinControl&) { Paste(); };
  memo_->OnConfirm = [this] { SetModalResult(mrOk); };
  memo_->OnTextChange = [this] {
    if (!single_) return;
    const std::wstring text = memo_->Text();
    const std::u16string kept = SingleLineText(FromW(text));
    // Only removals matter, so equal lengths mean there is nothing to do. The SetText below brings
    // this handler up again, and that nested call ends here.
    if (kept.size() == text.size()) return;
    // The caret stays behind the characters it stood behind.
    const int caret = memo_->SelStart();
    int removed = 0;
    // Counts the line break characters before the caret: in "ab\r\ncd" with the caret at 4 it
    // finds 2, and the caret lands at 2, still behind the b.
    for (int i = 0; i < caret && i < int(text.size()); ++i) removed += text[size_t(i)] == L'\r' || text[size_t(i)] == L'\n';
    memo_->SetText(ToW(kept));
    memo_->SetSelStart(caret - removed);
  };
  // Matches the topmost style the window was created with.
  stayOnTop_ = true;
  onTopCheck_->SetChecked(true);
  Layout();
  // The windows exist now, in their tab order.
  SetTextNumber(onTopCheck_->Handle(), kOnTopText);
  SetTextNumber(savePosCheck_->Handle(), kSavePosText);
  SetTextNumber(okBtn_->Handle(), kOkText);
  SetTextNumber(cancelBtn_->Handle(), kCancelText);
}

void TInputForm::SetSingleLine(bool single) {
  single_ = single;
  const HWND window = Handle();
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  // Without the thick frame the user cannot size the window; a single line gains nothing from more
  // height.
  style = single ? style & ~LONG_PTR(WS_THICKFRAME) : style | WS_THICKFRAME;
  exStyle = single ? exStyle | WS_EX_DLGMODALFRAME : exStyle & ~LONG_PTR(WS_EX_DLGMODALFRAME);
  SetWindowLongPtrW(window, GWL_STYLE, style);
  SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle);
  // Changed frame styles take effect only once the frame is recalculated, which this call asks for
  // without moving anything.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

  memo_->SetWantScroll(!single);
  if (memo_->WantReturns() != !single) {
    memo_->SetWantReturns(!single);
    // An edit fixes its handling of Enter when it is created, so an existing window has to be made
    // anew. The test above avoids that when the mode stays the same.
    if (memo_->HandleAllocated()) memo_->RecreateWnd();
  }
  memo_->SetWordWrap(!single);
  // Text entered before the switch is reduced to one line too.
  if (single) memo_->SetText(ToW(SingleLineText(FromW(memo_->Text()))));
  FitClientHeight();
}

void TInputForm::SetPrompt(const std::wstring& prompt) {
  prompt_->SetCaption(prompt);
  prompt_->SetVisible(!prompt.empty());
  FitClientHeight();
}

// The memo starts at 8 without a prompt and at 8 + 15 + 4 = 27 with one.
int TInputForm::MemoTop() const { return kMemoTop + (prompt_->Visible() ? kPromptHeight + kPromptGap : 0); }

void TInputForm::FitClientHeight() {
  SetClientSize(kClientWidth, MemoTop() + 2 * kCheckHeight + kButtonHeight + (single_ ? kSingleRest : kMultiRest));
  // Called directly because a size that stays the same sends no WM_SIZE, while the memo's top may
  // have moved.
  Layout();
}

// Leaves the check box alone; callers keep it in step.
void TInputForm::SetStayOnTop(bool onTop) {
  stayOnTop_ = onTop;
  SetWindowPos(Handle(), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int TInputForm::ShowInputModal() {
  OnShow = [this](TUniForm&) {
    memo_->SetFocus();
    memo_->SelectAll();
    BringToFront();
    // The caller's choice replaces the constructor's default at each showing.
    SetStayOnTop(inputOnTop_);
    onTopCheck_->SetChecked(inputOnTop_);
  };
  const int result = ShowModal();
  // Written back whatever the result, so the choice is kept after Cancel too.
  inputOnTop_ = stayOnTop_;
  return result;
}

void TInputForm::Paste() {
  SendMessageW(memo_->Handle(), WM_PASTE, 0, 0);
  // The click gave the focus to the button; typing should go on in the memo.
  memo_->SetFocus();
}

SIZE TInputForm::MinimumSize() {
  // The check boxes and the paste button side by side, and the rows.
  RECT r{0, 0, Scaled(kMargin + kCheckWidth + kGap + kPasteWidth + kMargin),
         Scaled(MemoTop() + kSingleMemoHeight + 3 * kGap + 2 * kCheckHeight + kButtonHeight + kGap)};
  // The sum above is client area, while the minimum applies to the whole window, so the frame is
  // added.
  AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
  return {std::max<LONG>(r.right - r.left, Scaled(kMinWindowWidth)),
          std::max<LONG>(r.bottom - r.top, Scaled(kMinWindowHeight))};
}

void TInputForm::Layout() {
  RECT client;
  GetClientRect(Handle(), &client);
  const int dpi = Dpi();
  // Pixels are turned back into 96 dpi units, in which all bounds below are given: 480 pixels at
  // 144 dpi are 320.
  const int width = MulDiv(client.right, 96, dpi);
  const int height = MulDiv(client.bottom, 96, dpi);
  // From the bottom: the buttons, then the check boxes with the paste
  // button beside them; the memo takes the rest (one line when single).
  const int buttonsTop = height - kGap - kButtonHeight;
  const int saveTop = buttonsTop - kGap - kCheckHeight;
  const int onTopTop = saveTop - 2 - kCheckHeight;
  const int memoTop = MemoTop();
  // At the standard multi-line size this leaves 113 - 3 * kGap units. The lower limit keeps one
  // line visible however small the window gets.
  const int memoHeight = single_ ? kSingleMemoHeight : std::max(onTopTop - kGap - memoTop, kSingleMemoHeight);
  prompt_->SetBounds(kMargin, kMemoTop, width - 2 * kMargin, kPromptHeight);
  memo_->SetBounds(kMargin, memoTop, width - 2 * kMargin, memoHeight);
  onTopCheck_->SetBounds(kMargin, onTopTop, kCheckWidth, kCheckHeight);
  savePosCheck_->SetBounds(kMargin, saveTop, kCheckWidth, kCheckHeight);
  pasteBtn_->SetBounds(width - kMargin - kPasteWidth, onTopTop, kPasteWidth, kPasteHeight);
  const auto [okLeft, cancelLeft] = CenteredButtons(width, kButtonWidth, kButtonWidth, kGap);
  okBtn_->SetBounds(okLeft, buttonsTop, kButtonWidth, kButtonHeight);
  cancelBtn_->SetBounds(cancelLeft, buttonsTop, kButtonWidth, kButtonHeight);
}

LRESULT TInputForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETMINMAXINFO: {
      const LRESULT result = TUniForm::WndProc(msg, wParam, lParam);
      // Windows sends this while the window is being created, when the controls MinimumSize relies
      // on are not there yet.
      if (memo_) {
        const SIZE minimum = MinimumSize();
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {minimum.cx, minimum.cy};
      }
      return result;
    }
    case WM_SIZE: {
      const LRESULT result = TUniForm::WndProc(msg, wParam, lParam);
      // A minimised window has no useful client area to lay out, so the controls keep their places
      // until it is restored.
      if (memo_ && wParam != SIZE_MINIMIZED) Layout();
      return result;
    }
    default:
      return TUniForm::WndProc(msg, wParam, lParam);
  }
}

}  // namespace qym::macros
