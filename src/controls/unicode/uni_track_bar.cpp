/*
 * Keeps range, page size and position in fields and mirrors them into the system's track bar while
 * a window exists. WindowCreated sends the fields to a new window, and SaveWindowState reads the
 * position back from it. Notify compares the window's position with position_ to detect a move.
 */
#include "controls/unicode/uni_track_bar.h"

#include <commctrl.h>

#include <algorithm>

namespace qym {

TUniTrackBar::TUniTrackBar() { SetTabStop(true); }

void TUniTrackBar::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = TRACKBAR_CLASSW;
  params.Style |= TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM;
}

void TUniTrackBar::WindowCreated() {
  TUniWinControl::WindowCreated();
  // The range goes before the position, because the control limits a position to its current
  // range.
  SendMessageW(handle_, TBM_SETRANGEMIN, FALSE, min_);
  SendMessageW(handle_, TBM_SETRANGEMAX, FALSE, max_);
  SendMessageW(handle_, TBM_SETPAGESIZE, 0, pageSize_);
  SendMessageW(handle_, TBM_SETPOS, TRUE, position_);
}

void TUniTrackBar::SaveWindowState() {
  TUniWinControl::SaveWindowState();
  position_ = int(SendMessageW(handle_, TBM_GETPOS, 0, 0));
}

void TUniTrackBar::SetRange(int min, int max) {
  min_ = min;
  // std::clamp needs ordered bounds: SetRange(5, 2) gives the range 5 to 5 and position 5.
  max_ = std::max(min, max);
  position_ = std::clamp(Position(), min_, max_);
  if (!handle_) return;
  SendMessageW(handle_, TBM_SETRANGEMIN, FALSE, min_);
  SendMessageW(handle_, TBM_SETRANGEMAX, TRUE, max_);
  SendMessageW(handle_, TBM_SETPOS, TRUE, position_);
}

int TUniTrackBar::Position() const {
  return handle_ ? int(SendMessageW(handle_, TBM_GETPOS, 0, 0)) : position_;
}

void TUniTrackBar::SetPosition(int value) {
  // Updating position_ here too keeps Notify from reporting the program's own move.
  position_ = std::clamp(value, min_, max_);
  if (handle_) SendMessageW(handle_, TBM_SETPOS, TRUE, position_);
}

void TUniTrackBar::SetPageSize(int value) {
  pageSize_ = std::max(1, value);
  if (handle_) SendMessageW(handle_, TBM_SETPAGESIZE, 0, pageSize_);
}

bool TUniTrackBar::Notify(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_HSCROLL && msg != WM_VSCROLL) return false;
  // Each new position is told once (the end of a move repeats the last).
  (void)wParam;
  const int position = Position();
  if (position != position_) {
    // Stored before OnChange, so a scroll message during the handler compares with the new
    // position.
    position_ = position;
    if (OnChange) OnChange(*this);
  }
  result = 0;
  return true;
}

}  // namespace qym
