/*
 * Wraps the Windows month calendar as a control and puts it in a modal window with an optional
 * edit for typing the date. A day chosen in the calendar travels through OnClick into the edit,
 * and typed text is parsed and goes back through ShowInCalendar. The calendar control itself holds
 * the date, so GetDate reads it from there. settingDate_ marks changes made by the program, while
 * clicks_ hears of shown and clicked dates and decides whether a double-click confirms.
 * ShowCalendarModal resets clicks_ to the date on display, so the date has to be set before it.
 */
#include "macros/win32/calendar_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "macros/win32/run_time_buttons.h"

namespace qym::macros {

namespace {

// Measures at 96 dpi.
constexpr int kMargin = kRunTimeMargin;
constexpr int kEditHeight = 21;
constexpr int kButtonWidth = kRunTimeButtonWidth;
constexpr int kButtonHeight = kRunTimeButtonHeight;
constexpr int kGap = kRunTimeGap;
constexpr int kClientHeight = 216;

SYSTEMTIME ToSystemTime(const TDateTimeValue& d) {
  SYSTEMTIME st{};
  st.wYear = WORD(d.Year);
  st.wMonth = WORD(d.Month);
  st.wDay = WORD(d.Day);
  st.wDayOfWeek = WORD(DayOfWeek(d));
  return st;
}

// The time of day is zeroed, so two readings of the same day carry the same fields and can be
// compared.
TDateTimeValue FromSystemTime(const SYSTEMTIME& st) {
  TDateTimeValue d;
  d.Year = st.wYear;
  d.Month = st.wMonth;
  d.Day = st.wDay;
  d.Hour = d.Minute = d.Second = d.Millisecond = 0;
  return d;
}

void LoadDateControls() {
  // The static initialiser runs on the first call only; later calendars find the class registered.
  static const bool loaded = [] {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_DATE_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)loaded;
}

}  // namespace

// ---------------------------------------------------------------- calendar

TMonthCalendar::TMonthCalendar() {
  LoadDateControls();
  SetTabStop(true);
}

void TMonthCalendar::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  // Set after the base has filled the parameters, so that nothing there replaces the class.
  params.SystemClass = MONTHCAL_CLASSW;
}

TDateTimeValue TMonthCalendar::Date() {
  SYSTEMTIME st{};
  SendMessageW(Handle(), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
  return FromSystemTime(st);
}

void TMonthCalendar::SetDate(const TDateTimeValue& date) {
  // An invalid date is dropped and the selection stays as it was.
  if (!IsValidDateTime(date)) return;
  SYSTEMTIME st = ToSystemTime(date);
  SendMessageW(Handle(), MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
}

SIZE TMonthCalendar::MinimumSize() {
  RECT r{0, 0, 0, 0};
  SendMessageW(Handle(), MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&r));
  return {r.right - r.left, r.bottom - r.top};
}

bool TMonthCalendar::Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The message is tested first, because lParam points to an NMHDR only for WM_NOTIFY.
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == MCN_SELECT) {
    if (OnClick) OnClick(FromSystemTime(reinterpret_cast<const NMSELCHANGE*>(lParam)->stSelStart));
    result = 0;
    return true;
  }
  return TUniWinControl::Notify(msg, wParam, lParam, result);
}

LRESULT TMonthCalendar::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      // The system class may not tell double-clicks itself: the second
      // press inside the double-click time and place is one, and it only
      // confirms (the first press already chose the day).
      const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
      const DWORD now = GetMessageTime();
      // Unsigned subtraction survives the wrap of the tick count: a press at 0xFFFFFF00 and one at
      // 0x64 are 356 ms apart. The system gives the full width of the area, so half of it counts
      // to each side.
      const bool twice = now - lastDownTime_ <= GetDoubleClickTime() &&
                         std::abs(at.x - lastDown_.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                         std::abs(at.y - lastDown_.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
      if (twice) {
        // A place far off makes a third quick press count as a first one.
        lastDown_ = {-1000, -1000};
        if (OnDoubleClick) OnDoubleClick();
        return 0;
      }
      lastDownTime_ = now;
      lastDown_ = at;
      break;
    }
    case WM_LBUTTONDBLCLK:
      lastDown_ = {-1000, -1000};
      if (OnDoubleClick) OnDoubleClick();
      return 0;
    default:
      break;
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- dialog

TCalendarDialog::TCalendarDialog(const TFormatSettings& formats)
    : TUniForm(L"TCalendarDialog", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME, 200,
               kClientHeight),
      formats_(formats) {
  calendar_ = &Add<TMonthCalendar>();
  calendar_->SetName(L"Calendar");
  dateEdit_ = &Add<TUniEdit>();
  dateEdit_->SetName(L"DateEdit");
  dateEdit_->SetVisible(false);
  const TOkCancelButtons buttons = AddOkCancelButtons(*this, L"OKBtn");
  okBtn_ = buttons.Ok;
  cancelBtn_ = buttons.Cancel;

  calendar_->OnClick = [this](const TDateTimeValue& date) {
    if (settingDate_) return;
    clicks_.Clicked(date);
    dateEdit_->SetText(ToW(FormatDateTime(formats_.ShortDateFormat, date, formats_)));
  };
  calendar_->OnDoubleClick = [this] {
    // clicks_ may refuse, and then the dialog stays open.
    if (clicks_.DoubleClicked()) SetModalResult(mrOk);
  };
  dateEdit_->OnChange = [this](TUniWinControl&) {
    // Text that is no date leaves the calendar as it is.
    const auto date = ParseShortDate(FromW(dateEdit_->Text()), formats_, calendar_->Date());
    // This also ends the round trip of a click: the text it wrote parses back to the day already
    // selected.
    if (!date || *date == calendar_->Date()) return;
    ShowInCalendar(*date);
  };
  Layout();
}

void TCalendarDialog::ShowInCalendar(const TDateTimeValue& date) {
  settingDate_ = true;
  calendar_->SetDate(date);
  settingDate_ = false;
  clicks_.Shown(date);
}

void TCalendarDialog::SetDate(const TDateTimeValue& date) {
  // The calendar goes first, so the edit's change handler finds it already at this date.
  ShowInCalendar(date);
  dateEdit_->SetText(ToW(FormatDateTime(formats_.ShortDateFormat, date, formats_)));
}

void TCalendarDialog::SetManualInput(bool show) {
  manual_ = show;
  dateEdit_->SetVisible(show);
  Layout();
}

void TCalendarDialog::Layout() {
  // The calendar as large as it needs, the date edit below it, the
  // buttons at the bottom.
  const SIZE need = calendar_->MinimumSize();
  const int dpi = Dpi();
  // The calendar reports pixels while the bounds are laid out at 96 dpi: 340 pixels at 144 dpi
  // become 227.
  const int calendarWidth = std::max(MulDiv(need.cx, 96, dpi), 2 * kButtonWidth + kGap);
  const int calendarHeight = std::max(MulDiv(need.cy, 96, dpi), 150);
  const int width = calendarWidth + 2 * kMargin;
  const int editTop = kMargin + calendarHeight + kGap;
  // A hidden edit leaves no room behind: showing it moves the buttons down by its 21 units, and
  // the window grows as much.
  const int buttonsBelow = (manual_ ? editTop + kEditHeight : editTop) + kGap;
  const int height = buttonsBelow + kButtonHeight + kMargin;
  calendar_->SetBounds(kMargin, kMargin, calendarWidth, calendarHeight);
  dateEdit_->SetBounds(kMargin, editTop, calendarWidth, kEditHeight);
  const int buttonsTop = height - kMargin - kButtonHeight;
  const auto [okLeft, cancelLeft] = CenteredButtons(width, kButtonWidth, kButtonWidth, kGap);
  okBtn_->SetBounds(okLeft, buttonsTop, kButtonWidth, kButtonHeight);
  cancelBtn_->SetBounds(cancelLeft, buttonsTop, kButtonWidth, kButtonHeight);
  SetClientSize(width, height);
}

int TCalendarDialog::ShowCalendarModal() {
  OnShow = [this](TUniForm&) {
    BringToFront();
    if (manual_) dateEdit_->SetFocus();
    clicks_.Reset(calendar_->Date());
  };
  CenterOnScreen();
  return ShowModal();
}

}  // namespace qym::macros
