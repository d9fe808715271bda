/*
 * Carries out the macros' requests to Windows and converts text both ways with `ToW` and `FromW`.
 * Simple queries return their result directly, while the keyboard layout methods go through the
 * window system and keyboard output of the target they were given. `AskInput` and `AskDate` each
 * build a form, run it modally and destroy it before returning. While a form exists, `input_` or
 * `calendar_` points to it, so that code running inside the modal loop can reach it through
 * `CancelOpen` and `OpenWindow`.
 */
#include "macros/win32/macro_system_win32.h"

#include <shellapi.h>

#include <memory>

#include "controls/unicode/uni_translate.h"
#include "macros/run_time_windows.h"
#include "macros/win32/calendar_dialog.h"
#include "macros/win32/input_form.h"
#include "macros/win32/win32_input.h"
#include "macros/win32/win32_windows.h"
#include "services/translator.h"

namespace qym::macros {

namespace {

// An upper limit: `Execute` goes on as soon as the started process is idle, and goes on anyway
// once the time is up.
constexpr DWORD kIdleWaitMs = 2000;

// Asks twice, first for the length and then for the text. An empty result stands for a value that
// could not be read as well as for one that is empty.
std::u16string LocaleText(LCTYPE type) {
  const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, nullptr, 0);
  if (length <= 0) return {};
  std::wstring text(size_t(length), L'\0');
  GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text.data(), length);
  // The reported length counts the terminating null, so "/" gives length 2; cutting at the first
  // null leaves the one character.
  text.resize(wcslen(text.c_str()));
  return FromW(text);
}

TRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Lets the program in front take the keys the output sent it, so that its
// caret stands where the output left it.
void WaitForForegroundIdle(DWORD ms) {
  DWORD processId = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &processId);
  // The id stays 0 when no window is in front. The own process is left out because this thread
  // would be waiting for itself to become idle.
  if (!processId || processId == GetCurrentProcessId()) return;
  if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)) {
    WaitForInputIdle(process, ms);
    CloseHandle(process);
  }
}

}  // namespace

TDateTimeValue TWin32LocalClock::Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

// Starts from the defaults of `TFormatSettings` and overwrites a field only when the system gives
// a non-empty text, so a failed read leaves the default standing.
TFormatSettings ReadSystemFormatSettings() {
  TFormatSettings s;
  // `picture` marks the date and time patterns, which need converting from the notation of
  // Windows; names and the AM/PM texts are taken as they are.
  auto set = [](std::u16string& field, LCTYPE type, bool picture) {
    const std::u16string text = LocaleText(type);
    if (!text.empty()) field = picture ? FormatFromSystemPicture(text) : text;
  };
  // These fields hold one character, so a longer separator is cut: ". " becomes ".".
  auto setChar = [](char16_t& field, LCTYPE type) {
    const std::u16string text = LocaleText(type);
    if (!text.empty()) field = text[0];
  };
  set(s.ShortDateFormat, LOCALE_SSHORTDATE, true);
  set(s.LongDateFormat, LOCALE_SLONGDATE, true);
  set(s.LongTimeFormat, LOCALE_STIMEFORMAT, true);
  set(s.ShortTimeFormat, LOCALE_SSHORTTIME, true);
  setChar(s.DateSeparator, LOCALE_SDATE);
  setChar(s.TimeSeparator, LOCALE_STIME);
  setChar(s.DecimalSeparator, LOCALE_SDECIMAL);
  set(s.TimeAMString, LOCALE_S1159, false);
  set(s.TimePMString, LOCALE_S2359, false);
  // Works because the month constants are consecutive: index 0 is January, index 11 is
  // `LOCALE_SMONTHNAME1 + 11`, December.
  for (int m = 0; m < 12; ++m) {
    set(s.ShortMonthNames[size_t(m)], LOCALE_SABBREVMONTHNAME1 + LCTYPE(m), false);
    set(s.LongMonthNames[size_t(m)], LOCALE_SMONTHNAME1 + LCTYPE(m), false);
  }
  // The system counts the days from Monday; the formats from Sunday.
  for (int d = 0; d < 7; ++d) {
    // Sunday, d = 0, gives offset 6, the system's seventh day; Monday, d = 1, gives offset 0.
    const LCTYPE offset = LCTYPE((d + 6) % 7);
    set(s.ShortDayNames[size_t(d)], LOCALE_SABBREVDAYNAME1 + offset, false);
    set(s.LongDayNames[size_t(d)], LOCALE_SDAYNAME1 + offset, false);
  }
  return s;
}

// Gives nullopt when the system call fails or when the buffer is still too small after the last
// attempt.
std::optional<std::u16string> TWin32Environment::ExpandStrings(const std::u16string& text) {
  const std::wstring source = ToW(text);
  // Any length: the buffer grows to what the system asks for.
  std::wstring out(source.size() + 256, L'\0');
  // The environment can change between two calls, so a size just reported may already be too
  // small; the limit keeps this from looping forever.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD needed = ExpandEnvironmentStringsW(source.c_str(), out.data(), DWORD(out.size()));
    if (needed == 0) return std::nullopt;
    // `needed` counts the terminating null: an expansion to "abc" reports 4 and the text is cut to
    // 3.
    if (needed <= out.size()) {
      out.resize(needed - 1);
      return FromW(out);
    }
    out.assign(needed, L'\0');
  }
  return std::nullopt;
}

// Gives 0 on success and a non-zero error code otherwise.
int TWin32Shell::Execute(const TShellRequest& request) {
  const std::wstring file = ToW(request.File), parameters = ToW(request.Parameters),
                     directory = ToW(request.Directory), verb = ToW(request.Verb);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The program reports failures itself, by the macro's error text.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | (request.WaitForDde ? SEE_MASK_FLAG_DDEWAIT : 0);
  // A null verb asks the shell for the default action of the file.
  info.lpVerb = verb.empty() ? nullptr : verb.c_str();
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    // The shell's own codes from 1 to 32 come first, then the last system error. The final
    // fallback keeps a failure without any code from being returned as 0, which means success.
    const auto code = int(reinterpret_cast<INT_PTR>(info.hInstApp));
    if (code > 0 && code <= 32) return code;
    const DWORD error = GetLastError();
    return error ? int(error) : SE_ERR_ACCESSDENIED;
  }
  // There is no process handle when the shell passed the request to a program already running;
  // then there is nothing to wait for or to close.
  if (info.hProcess) {
    WaitForInputIdle(info.hProcess, kIdleWaitMs);
    if (OnStarted)
      OnStarted(info.hProcess);
    else
      CloseHandle(info.hProcess);
  }
  return 0;
}

std::vector<TTopWindow> TWin32WindowList::TopLevelWindows() {
  std::vector<HWND> handles;
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        // The callback captures nothing, as a Windows callback requires, so the vector travels in
        // the `LPARAM`. Returning TRUE keeps the enumeration going.
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&handles));
  std::vector<TTopWindow> windows;
  windows.reserve(handles.size());
  for (HWND window : handles) {
    // The whole title, whatever its length and characters.
    std::wstring title(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    // The buffer has one extra place for the null, and the returned count leaves it out. A window
    // that closed in the meantime simply gives an empty title.
    title.resize(size_t(GetWindowTextW(window, title.data(), int(title.size()))));
    windows.push_back({FromHwnd(window), FromW(title)});
  }
  return windows;
}

bool TWin32WindowList::Activate(WindowHandle window) { return SetForegroundWindow(ToHwnd(window)) != FALSE; }

// Gives 0 when no foreign window is found.
uint64_t TWin32KeyboardLayouts::ForeignWindowLayout() {
  const WindowHandle foreign = target_.Windows().FindActiveForeignWindow(FromHwnd(own_));
  return foreign ? reinterpret_cast<uintptr_t>(GetWindowKeyboardLayout(ToHwnd(foreign))) : 0;
}

void TWin32KeyboardLayouts::SwitchLayout(const std::u16string& name) {
  SwitchKeyboardLayout(name, own_, target_.Keyboard().Input(), target_.Keyboard().Clock());
}

void TWin32KeyboardLayouts::TypeWithLayout(const std::u16string& text, const std::u16string& layoutName) {
  // Loaded, not activated: the user's layout stays as it is.
  HKL layout = LoadKeyboardLayoutW(ToW(layoutName).c_str(), KLF_SUBSTITUTE_OK);
  if (!layout) return;
  TKeyboardOutput& keyboard = target_.Keyboard();
  keyboard.TypeTextWithLayout(text, TWin32KeyboardLayout(layout), keyboard.Input().IsKeyToggled(vkCapital));
}

// ---------------------------------------------------------------- dialogs

TWin32RunTimeDialogs::TWin32RunTimeDialogs(const TFormatSettings& formats, std::function<TRect()> caret)
    : formats_(formats), caret_(std::move(caret)) {}

TWin32RunTimeDialogs::~TWin32RunTimeDialogs() = default;

// The order matters: the form is filled and measured, then placed, then shown. The text is filled
// in after Cancel too, so callers must look at `Ok` before using it.
TInputAnswer TWin32RunTimeDialogs::AskInput(const TInputQuestion& question) {
  auto form = std::make_unique<TInputForm>(inputOnTop_);
  // Translation runs before the caption, prompt and default text are set, so it cannot alter the
  // texts of the question.
  TranslateComponent(Translator(), form.get());
  form->SetCaption(ToW(question.Caption));
  form->SetSingleLine(question.SingleLine);
  form->SetPrompt(ToW(question.Prompt));
  form->InputMemo().SetText(ToW(question.SingleLine ? SingleLineText(question.Default) : question.Default));

  RECT window;
  GetWindowRect(form->Handle(), &window);
  TInputPlacementFacts facts;
  facts.Saved = question.SavedPosition;
  // The origin is negative when a monitor stands left of the primary one: left -1920 with width
  // 3840 gives the right edge 1920.
  facts.Desktop = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                   GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                   GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // Has to come before the caret is read, since keys still being processed would move it
  // afterwards.
  WaitForForegroundIdle(500);
  facts.Caret = caret_ ? caret_() : TRect{};
  const RECT caretRect{facts.Caret.Left, facts.Caret.Top, facts.Caret.Right, facts.Caret.Bottom};
  // The nearest monitor is taken even when the rectangle touches none, so an empty caret rectangle
  // still leads to a work area.
  if (HMONITOR monitor = MonitorFromRect(&caretRect, MONITOR_DEFAULTTONEAREST)) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) facts.CaretWorkArea = FromRect(info.rcWork);
  }
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  facts.PrimaryWorkArea = FromRect(work);
  facts.Width = window.right - window.left;
  facts.Height = window.bottom - window.top;
  // Caption and frame are measured at the form's own dpi, to match the window size read above.
  const int dpi = form->Dpi();
  facts.CaptionHeight = GetSystemMetricsForDpi(SM_CYCAPTION, UINT(dpi));
  facts.FrameHeight = GetSystemMetricsForDpi(SM_CYSIZEFRAME, UINT(dpi)) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, UINT(dpi));
  const TInputPlacement placement = PlaceInputWindow(facts);
  SetWindowPos(form->Handle(), nullptr, placement.Position.X, placement.Position.Y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  form->SavePosCheck().SetChecked(placement.SavePosChecked);

  input_ = form.get();
  // Clears the member on every way out, exceptions included. Declared after the form, it is
  // destroyed before it, so the member never points to a destroyed form.
  struct TForget {
    TInputForm*& open;
    ~TForget() { open = nullptr; }
  } forget{input_};
  const int result = form->ShowInputModal();
  TInputAnswer answer;
  answer.Ok = result == mrOk;
  answer.Text = FromW(form->InputMemo().Text());
  if (question.SingleLine) answer.Text = SingleLineText(answer.Text);
  // Read after the modal loop, so the position is where the user left the window. The check box
  // decides alone; Cancel does not discard the position.
  if (form->SavePosCheck().Checked()) {
    GetWindowRect(form->Handle(), &window);
    answer.SavePosition = TScreenPoint{window.left, window.top};
  }
  return answer;
}

// Any result other than OK gives nullopt, so the date in the calendar is read only when it was
// confirmed.
std::optional<TDateTimeValue> TWin32RunTimeDialogs::AskDate(const TDateQuestion& question) {
  auto dialog = std::make_unique<TCalendarDialog>(formats_);
  dialog->SetCaption(ToW(question.Caption));
  dialog->SetDate(question.Date);
  dialog->SetManualInput(question.ManualInput);
  calendar_ = dialog.get();
  struct TForget {
    TCalendarDialog*& open;
    ~TForget() { open = nullptr; }
  } forget{calendar_};
  if (dialog->ShowCalendarModal() != mrOk) return std::nullopt;
  return dialog->GetDate();
}

// Only sets the modal result; the waiting `AskInput` or `AskDate` then returns and destroys its
// form. A form that is registered but not yet shown is left alone.
void TWin32RunTimeDialogs::CancelOpen() {
  if (input_ && input_->Visible()) input_->SetModalResult(mrCancel);
  if (calendar_ && calendar_->Visible()) calendar_->SetModalResult(mrCancel);
}

HWND TWin32RunTimeDialogs::OpenWindow() const {
  if (input_) return input_->WindowHandle();
  if (calendar_) return calendar_->WindowHandle();
  return nullptr;
}

}  // namespace qym::macros
