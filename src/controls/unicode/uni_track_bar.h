// The track bar: a slider over a whole-number range on the system's
// "msctls_trackbar32", with a tick at every step. Its range and position
// are kept while it has no window; a move by the user (mouse, arrows,
// Page Up and Down, Home and End) runs OnChange, a position set by the
// program does not.
#pragma once

#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

class TUniTrackBar : public TUniWinControl {
 public:
  TUniTrackBar();
  std::wstring ClassName() const override { return L"TUniTrackBar"; }

  int Min() const { return min_; }
  int Max() const { return max_; }
  // Keeps the position inside the new range.
  void SetRange(int min, int max);
  int Position() const;
  // Clamped to the range.
  void SetPosition(int value);
  // The steps of Page Up and Page Down (1 by default).
  void SetPageSize(int value);

  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void SaveWindowState() override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  int min_ = 0, max_ = 10, position_ = 0, pageSize_ = 1;
};

}  // namespace qym
