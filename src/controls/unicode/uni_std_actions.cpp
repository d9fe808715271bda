#include "controls/unicode/uni_std_actions.h"

#include "controls/unicode/uni_controls.h"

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

void TUniEditDelete::Run(HWND target) {
  if (!HasSelection(target)) {
    DWORD start = 0, end = 0;
    SendMessageW(target, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SendMessageW(target, EM_SETSEL, start, start + 1);
  }
  SendMessageW(target, WM_CLEAR, 0, 0);
}

}  // namespace qym
