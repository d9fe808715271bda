// The handlers of the value and action macros: text functions (length,
// substr, trim, replace, pos, case), cond, numbers (rnd, asc, calc), the
// environment, the clipboard, text files, the directory, keyboard layouts,
// starting programs, documents, folders and addresses, focusing a window,
// waiting, and the date, time, input and calendar macros with the answers
// they remember for the rest of one output.
//
// `TStandardMacros` binds them to the rows of the macro table; it reaches
// the system only through `TMacroPorts`, which the program's start fills
// with the Win32 side and tests with fakes. Text handed to the shell is
// used as it stands: nothing a handler receives is read as macros again.
#pragma once

#include <optional>
#include <random>
#include <vector>

#include "macros/date_time_format.h"
#include "macros/macro_handlers.h"
#include "macros/macro_system_port.h"

namespace qym::macros {

// Text numbers of the default captions.
inline constexpr int kInputCaptionText = 1218;
inline constexpr int kCalendarCaptionText = 1339;
// The longest wait of the sleep macro, and the wait after a focus macro.
inline constexpr int kMaxSleepMs = 10000;
inline constexpr int kFocusWaitMs = 300;

// ---- handlers that need nothing of the system ----
bool MacroLength(TMacroCall& call);
bool MacroSubstr(TMacroCall& call);
bool MacroTrim(TMacroCall& call);
bool MacroTrimLeft(TMacroCall& call);
bool MacroTrimRight(TMacroCall& call);
bool MacroReplace(TMacroCall& call);
bool MacroPos(TMacroCall& call);
bool MacroLowerCase(TMacroCall& call);
bool MacroUpperCase(TMacroCall& call);
bool MacroLowerCaseFirst(TMacroCall& call);
bool MacroUpperCaseFirst(TMacroCall& call);
bool MacroCond(TMacroCall& call);
bool MacroClipboard(TMacroCall& call);

// `FormatDateTimeMacro`: the options " -f format", " -s shift", " -d" (day
// of the year) and " -w" (ISO week) applied to `when`; without a format
// "c" (with time) or "ddddd".
std::u16string FormatDateTimeMacro(const std::u16string& params, bool defaultWithTime, const TDateTimeValue& when,
                               const TFormatSettings& settings);

// The run macro's text as program, parameters and working folder: parts
// separated by double quotes (a quote after a backslash is part of the
// text and becomes a plain quote), at most three.
std::vector<std::u16string> SplitRunText(std::u16string_view text);

// The focus macro's match of a window title: lower case, "*" the only
// wildcard; a pattern without "*" matches the titles that end with it.
bool MatchFocusPattern(std::u16string_view title, std::u16string_view pattern);

// Remembered answers: heads compared without regard to the case of ASCII
// letters, as UTF-16.
bool SameAnswerHead(std::u16string_view a, std::u16string_view b);

class TStandardMacros {
 public:
  explicit TStandardMacros(const TMacroPorts& ports) : ports_(ports) {}

  // Gives every row of this set its handler.
  void RegisterAll(TMacroHandlers& handlers);

  bool MacroRnd(TMacroCall& call);
  bool MacroAsc(TMacroCall& call);
  bool MacroCalc(TMacroCall& call);
  bool MacroEnv(TMacroCall& call);
  bool MacroInsertClipboard(TMacroCall& call);
  bool MacroSetClipboard(TMacroCall& call);
  bool MacroTextFile(TMacroCall& call);
  bool MacroAdLdap(TMacroCall& call);
  bool MacroGetLayout(TMacroCall& call);
  bool MacroSetLayout(TMacroCall& call);
  bool MacroConvertLayout(TMacroCall& call);
  bool MacroRun(TMacroCall& call);
  bool MacroOpen(TMacroCall& call);
  bool MacroOpenFolder(TMacroCall& call);
  bool MacroUrl(TMacroCall& call);
  bool MacroFocus(TMacroCall& call);
  bool MacroSleep(TMacroCall& call);
  bool MacroDateTime(TMacroCall& call);
  bool MacroDate(TMacroCall& call);
  bool MacroTime(TMacroCall& call);
  bool MacroInput(TMacroCall& call);
  bool MacroCalendar(TMacroCall& call);

  // The focus macro's last pattern and the window it found.
  const std::u16string& FocusPattern() const { return focusPattern_; }
  WindowHandle FocusWindow() const { return focusWindow_; }

 private:
  bool Shell(TMacroCall& call, const TShellRequest& request);

  TMacroPorts ports_;
  // Seeded from the clock on first use, once per run.
  std::optional<std::mt19937> random_;
  std::u16string focusPattern_;
  WindowHandle focusWindow_ = 0;
};

}  // namespace qym::macros
