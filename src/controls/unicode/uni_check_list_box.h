// The check list box: a list box with a check box before every UTF-16
// item. An item can be checked, unchecked or grayed, disabled (greyed out,
// not to be changed) or a header (a heading without a check box). The
// states stay with their items when the window is made again.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TUniCheckListBox : public TUniCustomListBox {
 public:
  TUniCheckListBox();
  ~TUniCheckListBox() override;
  std::wstring ClassName() const override { return L"TUniCheckListBox"; }

  bool Checked(int index) const { return State(index) == cbChecked; }
  void SetChecked(int index, bool value) { SetState(index, value ? cbChecked : cbUnchecked); }
  TCheckBoxState State(int index) const;
  void SetState(int index, TCheckBoxState state);
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool value);
  bool Header(int index) const;
  void SetHeader(int index, bool value);
  // A click turns a checked item grayed before it turns it unchecked.
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }

  // The user turned an item's check box (by the mouse or with Space).
  TNotifyEvent OnClickCheck;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void SaveWindowState() override;
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  void MeasureItem(MEASUREITEMSTRUCT& item) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  // What an item holds besides its text; the window's item data points to
  // it, and the item's own object is kept inside.
  struct TItemState {
    TListObject object = nullptr;
    TCheckBoxState state = cbUnchecked;
    bool enabled = true, header = false;
  };
  // The item's state; none for an item without one (or an index beyond
  // the items) unless `make`.
  TItemState* ItemState(int index, bool make) const;
  // The user turns the item's check box.
  void Toggle(int index);
  SIZE CheckSize(HDC dc) const;

  bool allowGrayed_ = false;
  mutable std::vector<std::unique_ptr<TItemState>> states_;
  // While the window is made again.
  std::vector<TCheckBoxState> savedStates_;
  std::vector<bool> savedEnabled_, savedHeaders_;
};

}  // namespace qym
