// The macros' system side under Wine: the input window and the calendar
// window answering real X keyboard and mouse events, the form window's
// fields, its OK rule and its keys, the regional settings
// as the system formats dates, environment strings of any length, the
// shell, and window titles of any length and script.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "macros/standard_macros.h"
#include "macros/win32/calendar_dialog.h"
#include "macros/win32/form_dialog.h"
#include "macros/win32/input_form.h"
#include "macros/win32/macro_system_win32.h"
#include "macros/win32/win32_windows.h"
#include "support/win32/win32_support.h"

namespace qym::macros {
namespace {

using test::HasUnixTool;
using test::PumpUntil;
using test::StartUnixTool;

// Runs `step` from the messages of a modal window's loop every 20 ms until
// it reports that it is done; after 15 s the window is cancelled, so that
// a test never hangs.
class TWhileModal {
 public:
  // The 15 s count from here, so the time the window takes to open is part of them. The callbacks
  // run on this same thread, while the modal loop dispatches messages; if nothing pumps messages,
  // neither the step nor the time limit runs.
  TWhileModal(std::function<bool()> step, std::function<void()> giveUp)
      : step_(std::move(step)), giveUp_(std::move(giveUp)), start_(GetTickCount64()) {
    // A timer without a window hands its callback no user pointer, so Tick finds the object
    // through this static. Hence one object at a time: a second one would take over the ticks, and
    // the end of either would stop both.
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, &Tick);
  }
  // KillTimer leaves a WM_TIMER already queued in place; the null pointer makes such a late tick
  // return at once instead of calling into a destroyed object.
  ~TWhileModal() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool Done() const { return done_; }
  // The window was still open after 15 s and cancelled.
  bool GaveUp() const { return gaveUp_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TWhileModal* self = current_;
    if (!self) return;
    // done_ is set after the step returns. A step that pumps messages itself can therefore be
    // entered again and has to guard against that.
    if (!self->done_) self->done_ = self->step_();
    // Checked even when the step is done: keys that were sent but did not close the window would
    // otherwise leave the modal loop running. The flag is set before the call, so that a tick
    // nested in giveUp_ does not cancel twice.
    if (GetTickCount64() - self->start_ > 15000 && !self->gaveUp_) {
      self->gaveUp_ = true;
      self->giveUp_();
    }
  }
  static inline TWhileModal* current_ = nullptr;
  std::function<bool()> step_;
  std::function<void()> giveUp_;
  ULONGLONG start_;
  UINT_PTR timer_ = 0;
  bool done_ = false;
  bool gaveUp_ = false;
};

// The window in front for 100 ms, so that key states have settled.
class TSettled {
 public:
  // Meant to be asked on each tick with the same object. With ticks every 20 ms, the first one in
  // front notes the time and answers false, and about five ticks later the answer is true. Losing
  // the foreground in between starts the 100 ms again.
  bool operator()(HWND window) {
    if (!window || !IsWindowVisible(window) || GetForegroundWindow() != window) {
      since_ = 0;
      return false;
    }
    if (!since_) since_ = GetTickCount64();
    return GetTickCount64() - since_ >= 100;
  }

 private:
  ULONGLONG since_ = 0;
};

// True tells that the tool was started, not that the window has handled the events; tests see
// their effect in the answer or by polling.
bool XDo(const std::wstring& commands) { return StartUnixTool(L"xdotool", commands); }

class InputWindowX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  }

  // Asks, and once the window is in front sends the xdotool commands.
  TInputAnswer Ask(const TInputQuestion& question, const std::wstring& commands,
                   std::function<void(HWND)> whileOpen = nullptr) {
    // Declared before the script, which refers to both: the script is destroyed first and stops
    // its timer while they still exist.
    TSettled settled;
    bool sent = false;
    TWhileModal script(
        [&] {
          const HWND window = dialogs.OpenWindow();
          if (!settled(window)) return false;
          // Runs before any key is sent, as the keys may close the window and with it the title,
          // style and place to be read.
          if (whileOpen) whileOpen(window);
          // A failed start is not tried again: the step counts as done, `sent` stays false and the
          // time limit closes the window.
          sent = XDo(commands);
          return true;
        },
        [&] { dialogs.CancelOpen(); });
    // Blocks until the window closes; the script above does its work from inside this call.
    TInputAnswer answer = dialogs.AskInput(question);
    EXPECT_TRUE(sent) << "the input window never came to the front";
    EXPECT_FALSE(script.GaveUp()) << "the keys did not close the input window";
    return answer;
  }

  // The order matters: members are initialised as declared, and the initialiser of `dialogs` uses
  // `formats`. The caret is read through `this` whenever it is asked for.
  TFormatSettings formats;
  TRect caret{300, 200, 302, 216};
  TWin32RunTimeDialogs dialogs{formats, [this] { return caret; }};
};

TEST_F(InputWindowX, EnterMakesLinesAndCtrlEnterConfirms) {
  TInputQuestion question;
  question.Caption = u"Note \u263a";
  question.Default = u"none";
  std::wstring caption;
  bool topmost = false;
  const TInputAnswer answer =
      Ask(question, L"key --delay 40 H e l l o Return W o r l d ctrl+Return",
          [&](HWND window) {
            // Room for 64 characters including the terminator; the returned length then cuts the
            // string to the title itself.
            caption.resize(64);
            caption.resize(size_t(GetWindowTextW(window, caption.data(), 64)));
            topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
          });
  EXPECT_TRUE(answer.Ok);
  // The typing replaced the selected default.
  EXPECT_EQ(answer.Text, u"Hello\r\nWorld");
  EXPECT_EQ(caption, L"Note \u263a");
  EXPECT_TRUE(topmost);
}

// The line breaks go on both ways in: the default "a\r\nb" becomes "ab", End drops the selection
// and puts the caret behind it, and the paste adds "firstsecond".
TEST_F(InputWindowX, ASingleLineConfirmsWithEnterAndTakesNoLineBreaks) {
  ASSERT_TRUE(test::SetClipboardText(u"first\r\nsecond"));

  TInputQuestion question;
  question.Caption = u"One line";
  question.Default = u"a\r\nb";
  question.SingleLine = true;
  LONG_PTR style = 0;
  const TInputAnswer answer = Ask(question, L"key --delay 40 End ctrl+v Return",
                                  [&](HWND window) { style = GetWindowLongPtrW(window, GWL_STYLE); });
  EXPECT_TRUE(answer.Ok);
  EXPECT_EQ(answer.Text, u"abfirstsecond");
  EXPECT_EQ(style & WS_THICKFRAME, 0) << "a fixed border";
}

TEST_F(InputWindowX, ThePasteButtonPastesAtTheCaret) {
  ASSERT_TRUE(test::SetClipboardText(u"X\u00e4"));
  TInputQuestion question;
  question.Caption = u"Paste";
  question.Default = u"ab";
  // Right after showing the whole default is selected: the paste replaces
  // it; the second goes in at the caret.
  const TInputAnswer answer = Ask(question, L"key --delay 60 alt+p Left alt+p ctrl+Return");
  EXPECT_TRUE(answer.Ok);
  EXPECT_EQ(answer.Text, u"XX\u00e4\u00e4");
}

TEST_F(InputWindowX, EscapeCancels) {
  TInputQuestion question;
  question.Caption = u"Name";
  question.Default = u"x";
  const TInputAnswer answer = Ask(question, L"key --delay 40 a b c Escape");
  EXPECT_FALSE(answer.Ok);
}

TEST_F(InputWindowX, OpensBesideTheCaretOrWhereTheUserSavedIt) {
  TInputQuestion question;
  question.Caption = u"Where";
  RECT beside{};
  TInputAnswer answer = Ask(question, L"key ctrl+Return", [&](HWND window) { GetWindowRect(window, &beside); });
  // The caret spans 300 to 302, so the window's left edge is expected at 302, touching the caret
  // without covering it.
  EXPECT_EQ(beside.left, caret.Right);
  // The client area starts at the caret's height.
  EXPECT_EQ(beside.top, caret.Top - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYSIZEFRAME) -
                            GetSystemMetrics(SM_CXPADDEDBORDER) - 4);
  // "Save window position" was not checked: no place to keep.
  EXPECT_EQ(answer.SavePosition, std::nullopt);

  // A saved place: the window opens there with the box checked, and the
  // answer keeps the place while the box stays checked.
  question.SavedPosition = TScreenPoint{123, 145};
  RECT saved{};
  answer = Ask(question, L"key ctrl+Return", [&](HWND window) { GetWindowRect(window, &saved); });
  EXPECT_EQ(saved.left, 123);
  EXPECT_EQ(saved.top, 145);
  // The window was not moved, so the place that comes back is the one that went in.
  EXPECT_EQ(answer.SavePosition, (TScreenPoint{123, 145}));
}

TEST_F(InputWindowX, UncheckingKeepOnTopCarriesToTheNextWindow) {
  TInputQuestion question;
  question.Caption = u"Top";
  // Space toggles the focused box: Tab from the memo reaches "Keep this
  // input window on top" first.
  Ask(question, L"key --delay 60 Tab space Escape");
  // The choice holds although Escape cancelled the question: it is kept by `dialogs`, not by the
  // answer, which is why the next Ask sees it.
  EXPECT_FALSE(dialogs.InputOnTop());
  // Starts as the opposite of what is expected, so the check below cannot pass without the window
  // having been looked at.
  bool topmost = true;
  Ask(question, L"key Escape", [&](HWND window) {
    topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  });
  EXPECT_FALSE(topmost);
  dialogs.SetInputOnTop(true);
}

TEST(AutoScrollMemo, ShowsTheBarsItsTextNeeds) {
  bool onTop = true;
  TInputForm form(onTop);
  TAutoScrollMemo& memo = form.InputMemo();
  form.Show();
  // No modal loop runs here, so pending messages are handled by hand before the style is read. The
  // pair is horizontal bar first, vertical bar second.
  auto bars = [&] {
    Application().ProcessMessages();
    const LONG_PTR style = GetWindowLongPtrW(memo.Handle(), GWL_STYLE);
    return std::make_pair((style & WS_HSCROLL) != 0, (style & WS_VSCROLL) != 0);
  };
  memo.SetText(L"few\r\nshort lines");
  EXPECT_EQ(bars(), std::make_pair(false, false));
  std::wstring many;
  for (int i = 0; i < 30; ++i) many += L"line " + std::to_wstring(i) + L"\r\n";
  memo.SetText(many);
  EXPECT_EQ(bars(), std::make_pair(false, true));
  // Without word wrap a long line needs the horizontal bar.
  form.SetSingleLine(true);
  form.SetSingleLine(false);
  memo.SetWordWrap(false);
  // One word of 300 letters, with no place to break it: too wide for the memo but a single line,
  // so just the horizontal bar is expected.
  memo.SetText(std::wstring(300, L'w'));
  EXPECT_EQ(bars(), std::make_pair(true, false));
  memo.SetText(L"short");
  EXPECT_EQ(bars(), std::make_pair(false, false));
  form.Hide();
}

TEST(InputForm, IsNeverSizedBelowItsControls) {
  bool onTop = true;
  TInputForm form(onTop);
  form.Show();
  // Asks for 60 by 60, well below the minimum; the window has to correct the size itself.
  SetWindowPos(form.Handle(), nullptr, 0, 0, 60, 60, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  GetWindowRect(form.Handle(), &r);
  EXPECT_GE(r.right - r.left, form.MinimumSize().cx);
  EXPECT_GE(r.bottom - r.top, form.MinimumSize().cy);
  // Fixed floors beside MinimumSize(), so that a minimum wrongly computed as zero would still fail
  // the test.
  EXPECT_GE(r.right - r.left, 170);
  EXPECT_GE(r.bottom - r.top, 134);
  form.Hide();
}

// ---------------------------------------------------------------- calendar

// The screen point of a day the calendar shows, and how the calendar sees it.
std::optional<std::pair<POINT, UINT>> DayOnScreen(HWND calendar, const TDateTimeValue& day) {
  // The control is asked point by point, in steps of 3 pixels, which day lies there. The first hit
  // wins; a day that is not on the page gives nullopt.
  RECT client;
  GetClientRect(calendar, &client);
  for (int y = 0; y < client.bottom; y += 3)
    for (int x = 0; x < client.right; x += 3) {
      MCHITTESTINFO hit{};
      // The V1 size ends with the date field, which is all that is read here.
      hit.cbSize = MCHITTESTINFO_V1_SIZE;
      hit.pt = {x, y};
      SendMessageW(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      // Days of the neighbouring months carry extra bits beside MCHT_CALENDARDATE, so the bits are
      // masked and those days are found too. Year and month are compared because a page can show
      // the same day number twice, such as 5 March and 5 April.
      if ((hit.uHit & MCHT_CALENDARDATE) == MCHT_CALENDARDATE && hit.st.wYear == day.Year &&
          hit.st.wMonth == day.Month && hit.st.wDay == day.Day) {
        // The first hit lies at the edge of the day's cell; two pixels further in, the click lands
        // inside it. xdotool wants screen coordinates, hence the conversion.
        POINT p{x + 2, y + 2};
        ClientToScreen(calendar, &p);
        return std::make_pair(p, hit.uHit);
      }
    }
  return std::nullopt;
}

class CalendarWindowX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "clicks and types with xdotool under Wine";
    // Fixed formats, so that the text shown and the date typed do not depend on the regional
    // settings of the machine.
    formats.ShortDateFormat = u"dd.mm.yyyy";
    formats.DateSeparator = u'.';
  }

  // Asks; `step` runs with the calendar control once the window is in front
  // until it returns true.
  std::optional<TDateTimeValue> Ask(const TDateQuestion& question, std::function<bool(HWND window, HWND calendar)> step) {
    // Unlike the input fixture's hook, the step may run many times: false means "again on the next
    // tick", which lets a test wait for the calendar to change.
    TSettled settled;
    TWhileModal script(
        [&] {
          const HWND window = dialogs.OpenWindow();
          if (!settled(window)) return false;
          HWND calendar = FindWindowExW(window, nullptr, L"TMonthCalendar.UnicodeClass", nullptr);
          return step(window, calendar);
        },
        [&] { dialogs.CancelOpen(); });
    const auto chosen = dialogs.AskDate(question);
    EXPECT_FALSE(script.GaveUp()) << "the calendar window was not closed";
    return chosen;
  }

  TFormatSettings formats;
  TWin32RunTimeDialogs dialogs{formats, nullptr};
};

TEST_F(CalendarWindowX, ADoubleClickOnADayOfTheMonthShownConfirmsIt) {
  TDateQuestion question{u"Due", {2024, 3, 5}, false};
  std::wstring caption;
  const auto chosen = Ask(question, [&](HWND window, HWND calendar) {
    const auto day = DayOnScreen(calendar, {2024, 3, 20});
    // Not on the page yet: the next tick looks again, until the time limit.
    if (!day) return false;
    caption.resize(32);
    caption.resize(size_t(GetWindowTextW(window, caption.data(), 32)));
    return XDo(L"mousemove --sync " + std::to_wstring(day->first.x) + L" " + std::to_wstring(day->first.y) +
               L" click --repeat 2 --delay 60 1");
  });
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (TDateTimeValue{2024, 3, 20}));
  EXPECT_EQ(caption, L"Due");
}

TEST_F(CalendarWindowX, ADoubleClickOnAGreyedDayOnlyMovesThere) {
  TDateQuestion question{u"Due", {2024, 3, 5}, false};
  // 0: look for a greyed day and double-click it; 1: wait until the calendar has moved to April,
  // then double-click a day there; 2: all clicks sent. The stage outlives the single calls of the
  // step.
  int stage = 0;
  TDateTimeValue afterFirst{};
  const auto chosen = Ask(question, [&](HWND, HWND calendar) {
    if (stage == 0) {
      // A day of April that March's page shows greyed.
      for (int d = 1; d <= 13 && stage == 0; ++d) {
        const auto day = DayOnScreen(calendar, {2024, 4, d});
        if (day && day->second == MCHT_CALENDARDATENEXT) {
          XDo(L"mousemove --sync " + std::to_wstring(day->first.x) + L" " + std::to_wstring(day->first.y) +
              L" click --repeat 2 --delay 60 1");
          afterFirst = {2024, 4, d};
          stage = 1;
        }
      }
      return false;
    }
    if (stage == 1) {
      // Still open, on April now.
      SYSTEMTIME st{};
      SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
      // The clicks arrive some time after they were sent; until then the selection is still in
      // March and the step keeps waiting.
      if (st.wMonth != 4) return false;
      const auto day = DayOnScreen(calendar, {2024, 4, 17});
      if (!day) return false;
      // Set before the clicks are sent, so that they go out once whatever XDo returns.
      stage = 2;
      return XDo(L"mousemove --sync " + std::to_wstring(day->first.x) + L" " + std::to_wstring(day->first.y) +
                 L" click --repeat 2 --delay 60 1");
    }
    return true;
  });
  // Checked before the result: had the first double-click closed the window, the step would not
  // have run again and the stage would still be 1.
  ASSERT_GE(stage, 2) << "no greyed day of the next month was found, or the first double-click closed the window";
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (TDateTimeValue{2024, 4, 17}));
  EXPECT_EQ(afterFirst.Month, 4);
}

TEST_F(CalendarWindowX, ATypedDateMovesTheCalendarAndEnterConfirms) {
  TDateQuestion question{u"Typed", {2024, 3, 5}, true};
  std::wstring shown;
  const auto chosen = Ask(question, [&](HWND window, HWND) {
    HWND edit = FindWindowExW(window, nullptr, L"TUniEdit.UnicodeClass", nullptr);
    // The edit is part of the window's manual input; the keys wait until it can be seen.
    if (!edit || !IsWindowVisible(edit)) return false;
    shown.resize(32);
    shown.resize(size_t(GetWindowTextW(edit, shown.data(), 32)));
    // Home and shift+End select the whole date, so the typing replaces it with 24.12.2025.
    return XDo(L"key --delay 40 Home shift+End 2 4 period 1 2 period 2 0 2 5 Return");
  });
  EXPECT_EQ(shown, L"05.03.2024");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (TDateTimeValue{2025, 12, 24}));
}

TEST_F(CalendarWindowX, EscapeCancels) {
  TDateQuestion question{u"Esc", {2024, 3, 5}, false};
  const auto chosen = Ask(question, [&](HWND, HWND) { return XDo(L"key Escape"); });
  EXPECT_FALSE(chosen.has_value());
}

// An output cancelled from outside closes the window that asks, as Cancel.
TEST(RunTimeDialogs, ACancelFromOutsideClosesTheOpenWindow) {
  TFormatSettings formats;
  TWin32RunTimeDialogs dialogs{formats, [] { return TRect{300, 200, 302, 216}; }};
  // Runs inside the window's own modal loop. It waits for the window to be visible, so the cancel
  // meets a question that is really being asked.
  auto cancelOnceShown = [&] {
    const HWND window = dialogs.OpenWindow();
    if (!window || !IsWindowVisible(window)) return false;
    dialogs.CancelOpen();
    return true;
  };
  {
    // Each script lives in its own block, because there may be just one at a time. No real keys
    // are needed, so this test runs without xdotool.
    TWhileModal script(cancelOnceShown, [&] { dialogs.CancelOpen(); });
    TInputQuestion question;
    question.Caption = u"Asked";
    question.Default = u"typed";
    EXPECT_FALSE(dialogs.AskInput(question).Ok);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.GaveUp());
  }
  {
    TWhileModal script(cancelOnceShown, [&] { dialogs.CancelOpen(); });
    EXPECT_EQ(dialogs.AskDate({u"Due", {2024, 3, 5}, false}), std::nullopt);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.GaveUp());
  }
  EXPECT_EQ(dialogs.OpenWindow(), nullptr);
}

// ---------------------------------------------------------------- system

TEST(MacroSystem, DatesFormattedAsTheSystemFormatsThem) {
  const TFormatSettings settings = ReadSystemFormatSettings();
  // SYSTEMTIME has the day of the week before the day: 3 is March, 2 is Tuesday and 5 the day.
  // TDateTimeValue below has no weekday.
  SYSTEMTIME st{2024, 3, 2, 5, 14, 7, 9, 0};
  wchar_t date[128], time[128];
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128), 0);
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128), 0);
  const TDateTimeValue when{2024, 3, 5, 14, 7, 9, 0};
  EXPECT_EQ(FormatDateTime(settings.ShortDateFormat, when, settings), FromW(date));
  EXPECT_EQ(FormatDateTime(settings.LongTimeFormat, when, settings), FromW(time));
  EXPECT_FALSE(settings.LongMonthNames[2].empty());
  EXPECT_FALSE(settings.LongDayNames[2].empty());
  // A typed short date reads back.
  EXPECT_EQ(ParseShortDate(FromW(date), settings, when), (TDateTimeValue{2024, 3, 5}));
}

TEST(MacroSystem, TheClockIsTheLocalTime) {
  TWin32LocalClock clock;
  SYSTEMTIME before;
  GetLocalTime(&before);
  const TDateTimeValue now = clock.Now();
  // Just the year is compared, as smaller units can move on between the two readings.
  EXPECT_EQ(now.Year, before.wYear);
  EXPECT_TRUE(IsValidDateTime(now));
}

TEST(MacroSystem, EnvironmentValuesOfAnyLengthAndScript) {
  std::wstring value;
  // 3000 characters, far beyond MAX_PATH, alternating between a symbol and a Cyrillic letter, so
  // that a cut or a conversion to a narrow code page would show.
  for (int i = 0; i < 3000; ++i) value += i % 2 ? L'\u0416' : L'\u263a';
  SetEnvironmentVariableW(L"QYM_MACRO_LONG", value.c_str());
  TWin32Environment environment;
  // An unknown variable stays as written, percent signs included.
  EXPECT_EQ(environment.ExpandStrings(u"<%QYM_MACRO_LONG%> %QYM_NO_SUCH_VARIABLE%"),
            u"<" + FromW(value) + u"> %QYM_NO_SUCH_VARIABLE%");
  // A null value removes the variable, so that later tests in this process do not inherit it.
  SetEnvironmentVariableW(L"QYM_MACRO_LONG", nullptr);
}

TEST(MacroSystem, TheShellStartsProgramsAndReportsMissingOnes) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends its result with a backslash, so the name follows directly. The blanks in it
  // test the quoting, and the process id keeps parallel runs apart.
  const std::wstring file = std::wstring(folder) + L"qym shell " + std::to_wstring(GetCurrentProcessId()) + L".txt";
  // A file left from an earlier run would pass for proof that the program started.
  DeleteFileW(file.c_str());
  TWin32Shell shell;
  TShellRequest request;
  request.File = u"\"cmd.exe\"";
  request.Parameters = u"/c echo started> \"" + FromW(file) + u"\"";
  request.Directory = FromW(folder);
  request.WaitForDde = true;
  EXPECT_EQ(shell.Execute(request), 0);
  // The shell returns without waiting for the program to end, so the file is polled for up to 10
  // s.
  EXPECT_TRUE(PumpUntil([&] { return test::ReadFileBytes(file).find("started") != std::string::npos; }, 10000));
  DeleteFileW(file.c_str());
  request.File = u"\"C:\\no such folder\\no such program.exe\"";
  request.Parameters.clear();
  const int missing = shell.Execute(request);
  // 2 is ERROR_FILE_NOT_FOUND and 3 ERROR_PATH_NOT_FOUND; with folder and program both absent,
  // either is right.
  EXPECT_TRUE(missing == 2 || missing == 3) << missing;
}

TEST(MacroSystem, WindowTitlesComeWholeWhateverTheirLengthAndScript) {
  // 8 + 300 + 6 = 314 characters, more than a buffer of 256 holds, with a different script at each
  // end.
  std::wstring title = L"\u0417\u0430\u043c\u0435\u0442\u043a\u0438 ";
  title += std::wstring(300, L'x');
  title += L" - \u8bb0\u4e8b\u672c";
  HWND window = test::CreateTestWindow(L"QymFocusTitleWindow", DefWindowProcW, title.c_str(), true);
  ASSERT_NE(window, nullptr);
  TWin32WindowList list;
  bool found = false;
  for (const TTopWindow& w : list.TopLevelWindows())
    if (w.Handle == FromHwnd(window)) {
      found = true;
      EXPECT_EQ(w.Title, FromW(title));
      // The pattern names the last three characters, so it matches only if the end of the title
      // has arrived.
      EXPECT_TRUE(MatchFocusPattern(w.Title, u"*\u8bb0\u4e8b\u672c"));
    }
  EXPECT_TRUE(found);
  DestroyWindow(window);
  // After DestroyWindow, since a class cannot be unregistered while a window of it exists.
  UnregisterClassW(L"QymFocusTitleWindow", GetModuleHandleW(nullptr));
}

// The form window built from form macros' options: its controls read back,
// OK enabled once the required field is filled, Ctrl+Enter from a memo
// confirming, and the values read by kind.
TEST(FormWindow, RequiredFieldsHoldOkBackAndCtrlEnterConfirms) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  TFormular form([](int) { return std::u16string(); });
  form.Clear();
  form.AddField(ffMemo, u"-text Name -required");
  // The two -vals stand for checked and unchecked: the default true is read back as "si".
  form.AddField(ffCheckBox, u"-text Agree -vals si|no -def true");
  // The default is an index from 0: 2 selects L, whose entry in -vals is "3". The combo box below
  // has no -vals and gives the item's text.
  form.AddField(ffRadioGroup, u"-text Size -items S|M|L -vals 1|2|3 -def 2");
  form.AddField(ffComboBox, u"-text City -items Bern|Wien -def Wien -readonly");
  ASSERT_EQ(form.FieldCount(), 4);
  bool okAtFirst = true, typed = false;
  TWhileModal typing(
      [&] {
        // Once: the timer keeps firing while xdotool is waited for.
        if (typed || !IsWindowVisible(form.Handle()) || GetForegroundWindow() != form.Handle()) return false;
        // Set before the call, which handles messages while it waits; a nested tick would
        // otherwise type "bob" again.
        typed = true;
        okAtFirst = form.OkBtn().Enabled();
        return test::RunXdotool(L"key --delay 40 b o b ctrl+Return");
      },
      [&] { form.SetModalResult(mrCancel); });
  EXPECT_TRUE(form.ShowModal());
  EXPECT_FALSE(typing.GaveUp());
  // okAtFirst was read before the first key and starts as true, so a script that never ran would
  // fail here as well.
  EXPECT_FALSE(okAtFirst) << "the required memo was empty";
  EXPECT_EQ(form.GetFieldValue(0), u"bob");
  EXPECT_EQ(form.GetFieldValue(1), u"si");
  EXPECT_EQ(form.GetFieldValue(2), u"3");
  EXPECT_EQ(form.GetFieldValue(3), u"Wien");
  // The next phrase starts with an empty form.
  form.Clear();
  // Clear takes the controls away together with the fields: index 0, valid a moment ago, now gives
  // null.
  EXPECT_EQ(form.FieldCount(), 0);
  EXPECT_EQ(form.FieldControl(0), nullptr);
}

}  // namespace
}  // namespace qym::macros
