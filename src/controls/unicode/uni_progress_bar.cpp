/*
 * Keeps the range and position in members and passes them to the window whenever there is one,
 * range before position, since the control holds a position to its current range.
 */
#include "controls/unicode/uni_progress_bar.h"

#include <commctrl.h>

#include <algorithm>

namespace qym {

void TUniProgressBar::SetRange(int min, int max) {
  min_ = min;
  // A maximum below the minimum is raised to it: SetRange(10, 5) gives 10 to 10 and position 10.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  if (!HandleAllocated()) return;
  SendMessageW(WindowHandle(), PBM_SETRANGE32, WPARAM(min_), LPARAM(max_));
  SendMessageW(WindowHandle(), PBM_SETPOS, WPARAM(position_), 0);
}

void TUniProgressBar::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  if (HandleAllocated()) SendMessageW(WindowHandle(), PBM_SETPOS, WPARAM(position_), 0);
}

void TUniProgressBar::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = PROGRESS_CLASSW;
}

void TUniProgressBar::WindowCreated() {
  TUniWinControl::WindowCreated();
  SendMessageW(WindowHandle(), PBM_SETRANGE32, WPARAM(min_), LPARAM(max_));
  SendMessageW(WindowHandle(), PBM_SETPOS, WPARAM(position_), 0);
}

}  // namespace qym
