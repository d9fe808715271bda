// Edit and memo.
#include <algorithm>

#include "controls/unicode/edit_view.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

// ----------------------------------------------------------------- edit

TUniCustomEdit::TUniCustomEdit() { SetTabStop(true); }

void TUniCustomEdit::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = L"EDIT";
  params.Style |= ES_AUTOHSCROLL | (passwordChar_ ? ES_PASSWORD : 0) | (readOnly_ ? ES_READONLY : 0);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TUniCustomEdit::WindowCreated() {
  TUniWinControl::WindowCreated();
  // ES_PASSWORD alone hides the text behind the system's own character, so the chosen one is sent
  // once the window exists; 0 shows the text plainly.
  SendMessageW(handle_, EM_SETPASSWORDCHAR, WPARAM(passwordChar_), 0);
  // A limit of 0 does not forbid typing: the system's edit takes it as its largest length.
  SendMessageW(handle_, EM_SETLIMITTEXT, WPARAM(maxLength_), 0);
}

void TUniCustomEdit::SetPasswordChar(wchar_t c) {
  if (c == passwordChar_) return;
  passwordChar_ = c;
  if (!handle_) return;
  SendMessageW(handle_, EM_SETPASSWORDCHAR, WPARAM(c), 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TUniCustomEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  if (handle_) SendMessageW(handle_, EM_SETREADONLY, value, 0);
}

void TUniCustomEdit::SetMaxLength(int value) {
  maxLength_ = value;
  if (handle_) SendMessageW(handle_, EM_SETLIMITTEXT, WPARAM(value), 0);
}

int TUniCustomEdit::SelStart() const {
  if (!handle_) return 0;
  DWORD start = 0, end = 0;
  SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return int(start);
}

int TUniCustomEdit::SelLength() const {
  if (!handle_) return 0;
  DWORD start = 0, end = 0;
  SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return int(end - start);
}

void TUniCustomEdit::SetSelStart(int start) { SendMessageW(Handle(), EM_SETSEL, WPARAM(start), LPARAM(start)); }

// Keeps the start and moves only the end: with the start at 3, a length of 4 selects 3 to 7. Set
// the start first, because SetSelStart collapses the selection.
void TUniCustomEdit::SetSelLength(int length) {
  const int start = SelStart();
  SendMessageW(Handle(), EM_SETSEL, WPARAM(start), LPARAM(start + length));
}

std::wstring TUniCustomEdit::SelText() const {
  const std::wstring text = Text();
  // substr throws when the start lies beyond the text, so it is clamped; a length that runs past
  // the end is cut by substr itself.
  const size_t start = std::min(size_t(SelStart()), text.size());
  return text.substr(start, size_t(SelLength()));
}

void TUniCustomEdit::SetSelText(const std::wstring& text) {
  // Without a selection the text goes in at the caret. TRUE lets the user undo the replacement.
  SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TUniCustomEdit::SelectAll() { SendMessageW(Handle(), EM_SETSEL, 0, -1); }

// EN_CHANGE counts as handled even when no OnChange is set; other notifications return false and
// are left to the caller.
bool TUniCustomEdit::Notify(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    if (OnChange) OnChange(*this);
    result = 0;
    return true;
  }
  return false;
}

// ----------------------------------------------------------------- memo

// The memo's window as its lines see it.
class TUniCustomMemo::TView final : public TEditViewOf<IMemoView> {
 public:
  using TEditViewOf::TEditViewOf;
};

TUniCustomMemo::TUniCustomMemo() = default;

// Defined below TView, so that the type is complete where view_ is destroyed.
TUniCustomMemo::~TUniCustomMemo() = default;

TUniStrings& TUniCustomMemo::Lines() {
  if (!lines_) lines_ = CreateLines();
  return *lines_;
}

std::unique_ptr<TUniStrings> TUniCustomMemo::CreateLines() {
  // The view comes first because the lines keep working through it; it must stay alive as long as
  // they do.
  view_ = std::make_unique<TView>(*this);
  return std::make_unique<TMemoLines>(*view_);
}

void TUniCustomMemo::SetWantReturns(bool value) {
  if (wantReturns_ == value) return;
  wantReturns_ = value;
  // The value reaches the window only as a style in CreateParams, so the window is made again.
  RecreateWnd();
}

void TUniCustomMemo::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  RecreateWnd();
}

void TUniCustomMemo::CreateParams(TCreateParams& params) {
  TUniCustomEdit::CreateParams(params);
  params.Style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | (wantReturns_ ? ES_WANTRETURN : 0);
  // A multiline edit wraps its lines only without ES_AUTOHSCROLL, which the inherited CreateParams
  // has just added.
  if (wordWrap_)
    params.Style &= ~DWORD(ES_AUTOHSCROLL);
  else
    params.Style |= WS_HSCROLL;
}

LRESULT TUniCustomMemo::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETDLGCODE) {
    LRESULT code = TUniCustomEdit::WndProc(msg, wParam, lParam);
    // Tab leaves the memo unless it wants tabs; Enter stays in it when it
    // wants returns, else it presses the form's default button.
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    // The dialog manager passes the key it is about to handle in lParam; on a general question
    // lParam is null and the edit's own answer stands, apart from the tab flag below.
    if (key && (key->message == WM_KEYDOWN || key->message == WM_CHAR)) {
      if (key->wParam == VK_TAB && !wantTabs_) code &= ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
      if (key->wParam == VK_RETURN && !wantReturns_) code &= ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
      // Escape presses the form's cancel button.
      if (key->wParam == VK_ESCAPE) code &= ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    }
    if (wantTabs_) code |= DLGC_WANTTAB;
    return code;
  }
  return TUniCustomEdit::WndProc(msg, wParam, lParam);
}

}  // namespace qym
