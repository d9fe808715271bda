#include "controls/unicode/name_picker.h"

#include <algorithm>

namespace qym {
namespace {

// The picker's background: a light green.
constexpr TColor kPickerColor = TColor(RGB(0xCC, 0xFF, 0xCC));
constexpr int kBorder = 4;  // around the list, at 96 dpi
constexpr int kRowHeight = 17;

}  // namespace

// The picker's own border and margin frame the list: it has none.
void TPickerCheckList::CreateParams(TCreateParams& params) {
  TUniCheckListBox::CreateParams(params);
  params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
}

LRESULT TPickerCheckList::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto closeKey = [](WPARAM key) { return key == VK_RETURN || key == VK_ESCAPE; };
  // The list takes Enter and Escape itself: the picker has no buttons.
  if (msg == WM_GETDLGCODE && lParam) {
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    if (key->message == WM_KEYDOWN && closeKey(key->wParam))
      return TUniCheckListBox::WndProc(msg, wParam, lParam) | DLGC_WANTMESSAGE;
  }
  if (msg == WM_KEYDOWN && closeKey(wParam) && OnCloseKey && OnCloseKey(wParam)) return 0;
  return TUniCheckListBox::WndProc(msg, wParam, lParam);
}

TSelPermissionsDlg::TSelPermissionsDlg()
    : TUniForm(L"TSelPermissionsDlg", L"", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 200, 30) {
  frame_ = &Add<TUniPanel>();
  frame_->SetBevelOuter(bvNone);
  frame_->SetParentBackground(false);
  frame_->SetColor(kPickerColor);
  pList_ = &frame_->Add<TPickerCheckList>();
  pList_->SetName(L"pList");
  pList_->SetTabStop(true);
  pList_->SetItemHeight(kRowHeight);
  pList_->OnClickCheck = [this](TUniWinControl&) {
    if (filling_) return;
    for (int i = 0; i < pList_->Items().Count(); ++i) list_.SetChecked(size_t(i), pList_->Checked(i));
  };
  // Enter closes with the ticks, Escape without them.
  pList_->OnCloseKey = [this](WPARAM key) {
    if (key != VK_RETURN && key != VK_ESCAPE) return false;
    if (key == VK_ESCAPE) list_.ClearChanged();
    Close();
    return true;
  };
  SetActiveControl(pList_);
}

void TSelPermissionsDlg::Close() {
  const bool wasOpen = open_;
  open_ = false;
  Hide();
  if (wasOpen && OnDeactivate) OnDeactivate(*this);
}

void TSelPermissionsDlg::LoadCandidates(const std::vector<std::pair<std::u16string, std::u16string>>& lines) {
  list_.LoadCandidates(lines);
  Refill();
}

void TSelPermissionsDlg::AddEntries(std::u16string_view text, bool clear) {
  list_.AddEntries(text, clear);
  Refill();
}

void TSelPermissionsDlg::RemoveEntries(std::u16string_view text) {
  list_.RemoveEntries(text);
  Refill();
}

void TSelPermissionsDlg::SetCheckedText(std::u16string_view text) {
  list_.SetCheckedText(text);
  Refill();
}

void TSelPermissionsDlg::Refill() {
  filling_ = true;
  TUniStrings& items = pList_->Items();
  items.Clear();
  const auto& entries = list_.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    items.Add(entries[i].text);
    pList_->SetChecked(int(i), entries[i].checked);
  }
  filling_ = false;
}

void TSelPermissionsDlg::Popup(POINT topLeft, int width) {
  list_.ClearChanged();
  open_ = true;
  const int rows = TNamePickerList::VisibleRows(list_.Entries().size());
  // The rows as the list measures them on this screen, rounded up at
  // 96 dpi so that the last row shows whole.
  const int dpi = Dpi();
  const int rowPixels = std::max(1, int(SendMessageW(pList_->Handle(), LB_GETITEMHEIGHT, 0, 0)));
  const int listHeight = (rows * rowPixels * 96 + dpi - 1) / dpi;
  const int height = listHeight + 2 * kBorder;
  SetClientSize(width, height);
  frame_->SetBounds(0, 0, width, height);
  pList_->SetBounds(kBorder, kBorder, width - 2 * kBorder, listHeight);
  SetWindowPos(Handle(), HWND_TOPMOST, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  Show();
  SetForegroundWindow(Handle());
  if (pList_->Items().Count() > 0 && pList_->ItemIndex() < 0) pList_->SetItemIndex(0);
  pList_->SetFocus();
}

LRESULT TSelPermissionsDlg::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE && open_) {
        open_ = false;
        if (OnDeactivate) OnDeactivate(*this);
      }
      break;
    case WM_CLOSE:
      // Closing hides: the opener keeps the picker for its next use.
      Hide();
      return 0;
    default:
      break;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

}  // namespace qym
