// The calendar window of the calendar macro (`TCalendarDialog`): the
// system's month calendar, a date edit for typing the date (manual input)
// and OK and Cancel. A double-click on a day of the month on display
// confirms it; one on a day of another month only moves there.
#pragma once

#include <windows.h>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "macros/date_time_format.h"
#include "macros/run_time_windows.h"

namespace qym::macros {

// The system's month calendar as a control of the window layer.
class TMonthCalendar : public TUniWinControl {
 public:
  TMonthCalendar();
  std::wstring ClassName() const override { return L"TMonthCalendar"; }

  TDateTimeValue Date();
  void SetDate(const TDateTimeValue& date);
  // The size the calendar needs, in pixels.
  SIZE MinimumSize();

  // A day was chosen by a click, and a double-click.
  std::function<void(const TDateTimeValue&)> OnClick;
  std::function<void()> OnDoubleClick;

 protected:
  void CreateParams(TCreateParams& params) override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The last button press, for telling a double-click.
  DWORD lastDownTime_ = 0;
  POINT lastDown_{-1000, -1000};
};

class TCalendarDialog : public TUniForm {
 public:
  explicit TCalendarDialog(const TFormatSettings& formats);

  // `SetDate`: the calendar and the edit show the date.
  void SetDate(const TDateTimeValue& date);
  // `GetDate`: the calendar's date.
  TDateTimeValue GetDate() { return calendar_->Date(); }
  // `SetManualInput`: the date edit shows (and the window grows for it).
  void SetManualInput(bool show);

  int ShowCalendarModal();

  TMonthCalendar& Calendar() { return *calendar_; }
  TUniEdit& DateEdit() { return *dateEdit_; }
  TUniButton& OkBtn() { return *okBtn_; }
  TUniButton& CancelBtn() { return *cancelBtn_; }

 private:
  void Layout();

  // Shows a date in the calendar without taking it for a click.
  void ShowInCalendar(const TDateTimeValue& date);

  const TFormatSettings& formats_;
  TCalendarClicks clicks_;
  bool manual_ = false;
  bool settingDate_ = false;
  TMonthCalendar* calendar_ = nullptr;
  TUniEdit* dateEdit_ = nullptr;
  TUniButton* okBtn_ = nullptr;
  TUniButton* cancelBtn_ = nullptr;
};

}  // namespace qym::macros
