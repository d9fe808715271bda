// The rules of the windows that ask the user while a phrase runs (the
// input window and the calendar window), kept apart from the windows
// themselves (macros/win32/input_form.h, calendar_dialog.h): where the
// input window opens, which scroll bars its memo shows, how its single
// line takes text, where its buttons stand, and when a double-click in the
// calendar confirms the day.
#pragma once

#include <optional>

#include "base/text_convert.h"
#include "macros/date_time_format.h"
#include "macros/macro_system_port.h"
#include "macros/target_window.h"

namespace qym::macros {

// What the input window's place depends on.
struct TInputPlacementFacts {
  std::optional<TScreenPoint> Saved;  // where the user saved it
  TRect Desktop;                      // all monitors
  TRect Caret;                        // the caret of the foreground window
  std::optional<TRect> CaretWorkArea; // the work area of the monitor nearest the caret
  TRect PrimaryWorkArea;
  int32_t Width = 0, Height = 0;      // the window's size
  int32_t CaptionHeight = 0, FrameHeight = 0;
};
struct TInputPlacement {
  TScreenPoint Position;
  bool SavePosChecked = false;
};

// A saved place that lies on the desktop is taken (and "Save window
// position" stays checked); otherwise the window opens to the right of the
// caret with its client area at the caret's height, moved into the work
// area of the caret's monitor, or centred in the primary work area when
// no monitor holds the caret.
TInputPlacement PlaceInputWindow(const TInputPlacementFacts& facts);

// The memo's scroll bars for its text's needs.
enum class TScrollBars { None, Vertical, Horizontal, Both };
TScrollBars MemoScrollBars(int32_t clientWidth, int32_t clientHeight, int32_t neededWidth, int32_t neededHeight,
                           bool wordWrap);

// In single-line mode the memo holds no line breaks.
std::u16string SingleLineText(std::u16string_view text);

// Measures both windows share, at 96 dpi.
inline constexpr int kRunTimeMargin = 8;
inline constexpr int kRunTimeGap = 6;
inline constexpr int kRunTimeButtonWidth = 75;
inline constexpr int kRunTimeButtonHeight = 25;

// The left edges of OK and Cancel, centred together in the width with
// `gap` pixels between them.
std::pair<int32_t, int32_t> CenteredButtons(int32_t width, int32_t okWidth, int32_t cancelWidth, int32_t gap);

// The calendar window's double-click rule: a double-click confirms the
// day only when its first click stayed in the month on display.
class TCalendarClicks {
 public:
  // The window shows (or the edit moved the calendar to) this date.
  void Shown(const TDateTimeValue& date) {
    year_ = date.Year;
    month_ = date.Month;
  }
  void Reset(const TDateTimeValue& date) {
    Shown(date);
    stayed_ = false;
  }
  // A click chose `date`.
  void Clicked(const TDateTimeValue& date) {
    stayed_ = date.Year == year_ && date.Month == month_;
    Shown(date);
  }
  // A double-click: true when it confirms.
  bool DoubleClicked() {
    const bool confirm = stayed_;
    stayed_ = false;
    return confirm;
  }

 private:
  int year_ = 0, month_ = 0;
  bool stayed_ = false;
};

}  // namespace qym::macros
