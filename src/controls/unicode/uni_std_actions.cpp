#include "controls/unicode/uni_std_actions.h"

#include "controls/unicode/uni_controls.h"

#include <richedit.h>

#include <string>

namespace qym {

HWND TUniEditAction::Target() {
  const HWND focus = GetFocus();
  if (!focus) return nullptr;
  return (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ? focus : nullptr;
}

bool TUniEditAction::HasSelection(HWND target) {
  DWORD start = 0, end = 0;
  SendMessageW(target, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return end > start;
}

bool TUniEditAction::IsReadOnly(HWND target) { return GetWindowLongPtrW(target, GWL_STYLE) & ES_READONLY; }

namespace {

// The control of the layer that has the focus, if any.
TUniWinControl* FocusedControl() {
  for (HWND w = GetFocus(); w; w = GetParent(w))
    if (TUniWinControl* control = TUniWinControl::FromHandle(w)) return control;
  return nullptr;
}

}  // namespace

bool TUniEditAction::Execute() {
  if (Enabled() && !OnExecute)
    if (TUniWinControl* control = FocusedControl(); control && control->ExecuteAction(*this)) return true;
  const HWND target = Target();
  if (!Enabled() || !target) return false;
  if (OnExecute) return TUniAction::Execute();
  Run(target);
  return true;
}

bool TUniEditAction::Update() {
  if (OnUpdate) return TUniAction::Update();
  if (TUniWinControl* control = FocusedControl(); control && control->UpdateAction(*this)) return true;
  const HWND target = Target();
  SetEnabled(target && CanRun(target));
  return true;
}

bool TUniEditPaste::CanRun(HWND target) {
  return !IsReadOnly(target) && (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT));
}

namespace {

// Up to two text units of an edit field from `start` on: a rich edit gives
// them by range (its positions count a line break as one), a plain edit by
// its text (whose positions are its text's).
std::wstring UnitsAt(HWND target, DWORD start) {
  if (_wcsnicmp(BaseClassName(target).c_str(), L"RichEdit", 8) == 0) {
    wchar_t units[3] = {};
    TEXTRANGEW range{{LONG(start), LONG(start + 2)}, units};
    SendMessageW(target, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    return units;
  }
  const std::wstring text = WindowText(target);
  return start < text.size() ? text.substr(start, 2) : std::wstring();
}

}  // namespace

void TUniEditDelete::Run(HWND target) {
  if (!HasSelection(target)) {
    DWORD start = 0, end = 0;
    SendMessageW(target, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The character after the caret: a surrogate pair, or a plain edit's
    // line break, goes whole.
    const std::wstring next = UnitsAt(target, start);
    const bool pair = next.size() == 2 && ((IS_HIGH_SURROGATE(next[0]) && IS_LOW_SURROGATE(next[1])) ||
                                           (next[0] == L'\r' && next[1] == L'\n'));
    SendMessageW(target, EM_SETSEL, start, start + (pair ? 2 : 1));
  }
  SendMessageW(target, WM_CLEAR, 0, 0);
}

}  // namespace qym
