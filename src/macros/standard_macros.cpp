/*
 * Ties macro keywords to their handlers and carries out those that compute numbers, fetch system
 * texts, switch layouts, start programs, focus windows or wait. A handler reads its text from
 * `call.Params()`, leaves a result or an error in the call, and returns false to report failure;
 * some failures are only logged. The handlers that start something fill a `TShellRequest` and end
 * in `Shell`, which asks for consent, sends the ending key and then executes. Between calls the
 * object keeps its random generator and the last focus pattern and window.
 */
#include "macros/standard_macros.h"

#include <exception>

#include "base/file_system.h"
#include "base/string_list.h"
#include "macros/key_events.h"
#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "macros/math_expression.h"
#include "services/lan_manager.h"
#include "services/logger.h"

namespace qym::macros {

namespace {

// The evaluator's separator: the system's, when it is one 8-bit character.
char CalcSeparator(char16_t separator) { return separator > 0 && separator < 128 ? char(separator) : '.'; }

}  // namespace

void TStandardMacros::RegisterAll(TMacroHandlers& handlers) {
  // The bound handlers capture `this`, so this object must stay alive and in place for as long as
  // `handlers` may call them. Rows without `bind` are free functions and need no object.
  auto bind = [this](bool (TStandardMacros::*handler)(TMacroCall&)) {
    return [this, handler](TMacroCall& call) { return (this->*handler)(call); };
  };
  const struct {
    const char16_t* keyword;
    TMacroHandler handler;
  } rows[] = {
      {u"input", bind(&TStandardMacros::MacroInput)},
      {u"asc", bind(&TStandardMacros::MacroAsc)},
      {u"rnd", bind(&TStandardMacros::MacroRnd)},
      {u"calc", bind(&TStandardMacros::MacroCalc)},
      {u"adldap", bind(&TStandardMacros::MacroAdLdap)},
      {u"clipboard", MacroClipboard},
      {u"insertclipboard", bind(&TStandardMacros::MacroInsertClipboard)},
      {u"setclipboard", bind(&TStandardMacros::MacroSetClipboard)},
      {u"datetime", bind(&TStandardMacros::MacroDateTime)},
      {u"date", bind(&TStandardMacros::MacroDate)},
      {u"time", bind(&TStandardMacros::MacroTime)},
      {u"calendar", bind(&TStandardMacros::MacroCalendar)},
      {u"run", bind(&TStandardMacros::MacroRun)},
      {u"open", bind(&TStandardMacros::MacroOpen)},
      {u"openfolder", bind(&TStandardMacros::MacroOpenFolder)},
      {u"url", bind(&TStandardMacros::MacroUrl)},
      {u"env", bind(&TStandardMacros::MacroEnv)},
      {u"focus", bind(&TStandardMacros::MacroFocus)},
      {u"sleep", bind(&TStandardMacros::MacroSleep)},
      {u"textfile", bind(&TStandardMacros::MacroTextFile)},
      {u"length", MacroLength},
      {u"substr", MacroSubstr},
      {u"trim", MacroTrim},
      {u"trimleft", MacroTrimLeft},
      {u"trimright", MacroTrimRight},
      {u"replace", MacroReplace},
      {u"pos", MacroPos},
      {u"lowercase", MacroLowerCase},
      {u"uppercase", MacroUpperCase},
      {u"lowercasefirst", MacroLowerCaseFirst},
      {u"uppercasefirst", MacroUpperCaseFirst},
      {u"setlayout", bind(&TStandardMacros::MacroSetLayout)},
      {u"getlayout", bind(&TStandardMacros::MacroGetLayout)},
      {u"convertlayout", bind(&TStandardMacros::MacroConvertLayout)},
      {u"cond", MacroCond},
  };
  for (const auto& row : rows) handlers.Register(row.keyword, row.handler);
}

// ------------------------------------------------------------ numbers

bool TStandardMacros::MacroRnd(TMacroCall& call) {
  // Only the first call seeds; later ones draw on from the same generator. Seeding each time would
  // give equal numbers to calls that fall within the same millisecond.
  if (!random_) {
    const TDateTimeValue now = ports_.Clock.Now();
    random_.emplace(uint32_t(DayNumber(now.Year, now.Month, now.Day) * 86400000 + now.Hour * 3600000 +
                             now.Minute * 60000 + now.Second * 1000 + now.Millisecond));
  }
  // Text that does not parse as a whole number counts as 100, giving 0 to 99, while "6" gives 0 to
  // 5. A range of 1, 0 or less yields 0 without a draw, which also keeps the distribution's upper
  // bound from falling below its lower one.
  const int32_t range = ParseWholeNumber(std::u16string(WideTrim(call.Params()))).value_or(100);
  int32_t value = 0;
  if (range > 1) value = std::uniform_int_distribution<int32_t>(0, range - 1)(*random_);
  call.SetResult(Widen(std::to_string(value)));
  return true;
}

bool TStandardMacros::MacroAsc(TMacroCall& call) {
  const std::u16string text = std::u16string(WideTrim(call.Params()));
  if (text.empty()) {
    call.SetError(meEmptyParams);
    return false;
  }
  const auto code = ParseWholeNumber(text);
  if (!code) {
    call.SetError(meNotANumber);
    return false;
  }
  // `%` keeps the sign of a negative number, so 256 is added and the remainder taken again: 321
  // gives 65 and -1 gives 255. The byte is then read as a character of the configured code page.
  const char byte = char(((*code % 256) + 256) % 256);
  call.SetResult(StringToWideStringEx(std::string_view(&byte, 1), ports_.CodePage));
  return true;
}

bool TStandardMacros::MacroCalc(TMacroCall& call) {
  // The evaluator works on 8-bit text, so the expression goes through the code page on the way in
  // and the value on the way out.
  const std::string expression = WideStringToStringEx(std::u16string(WideTrim(call.Params())), ports_.CodePage);
  std::string value;
  const uint16_t error = CalcExpression(expression, value, CalcSeparator(ports_.Formats.DecimalSeparator));
  // `value` has a meaning only with code 0, so on failure the result is emptied. The evaluator's
  // code goes to the log and is not set as the call's error.
  if (error != ceNone) {
    Logger().Log(u"Calc error " + Widen(std::to_string(error)), false, lcGeneral);
    call.SetResult({});
    return false;
  }
  call.SetResult(StringToWideStringEx(value, ports_.CodePage));
  return true;
}

// ------------------------------------------------------------ system texts

bool TStandardMacros::MacroEnv(TMacroCall& call) {
  if (call.Params().empty()) {
    call.SetError(meEmptyParams);
    return false;
  }
  // The whole parameter is put in upper case before expansion, literal text as well as variable
  // names. The test for empty text above does not trim, so blanks alone get this far.
  const std::optional<std::u16string> expanded = ports_.Environment.ExpandStrings(WideUpperCase(call.Params()));
  if (!expanded) {
    call.SetError(meEnvFailed);
    return false;
  }
  call.SetResult(*expanded);
  return true;
}

bool TStandardMacros::MacroInsertClipboard(TMacroCall& call) {
  // A clipboard that yields no text gives an empty result, not a failure.
  call.SetResult(ports_.Clipboard.ReadText().value_or(std::u16string()));
  return true;
}

bool TStandardMacros::MacroSetClipboard(TMacroCall& call) {
  // A failed write is only logged; the macro still reports success.
  if (!ports_.Clipboard.WriteText(call.Params())) Logger().Log("The clipboard could not be set", false, lcClipboard);
  return true;
}

bool TStandardMacros::MacroTextFile(TMacroCall& call) {
  const std::u16string name = std::u16string(WideTrim(call.Params()));
  // A blank name or a missing file fails without setting an error code in the call.
  if (name.empty() || !WideFileExists(name)) return false;
  TUniStringList lines;
  // A read error does not fail the macro: it is logged, and whatever `lines` holds at that point
  // becomes the result.
  try {
    lines.LoadFromFile(name);
  } catch (const std::exception& e) {
    Logger().Log(u"Text file not read: " + UTF8ToWideString(e.what()), false, lcGeneral);
  }
  call.SetResult(lines.Text());
  return true;
}

bool TStandardMacros::MacroAdLdap(TMacroCall& call) {
  const std::u16string name = std::u16string(WideTrim(call.Params()));
  // A blank name succeeds with an empty result, and the directory is not asked.
  if (name.empty()) {
    call.SetResult({});
    return true;
  }
  try {
    // With no directory port, a default `TDirectoryLookup` stands in for the answer. Only an
    // available answer without error text returns from here; everything else, exceptions included,
    // ends in `meDirectoryFailed` below.
    const TDirectoryLookup found =
        ports_.Directory ? ports_.Directory->LdapAttribute(name, {}) : TDirectoryLookup{};
    if (found.available && found.error.empty()) {
      call.SetResult(found.value);
      return true;
    }
    if (!found.error.empty()) Logger().Log("Directory query failed: " + found.error, false, lcGeneral);
  } catch (const std::exception& e) {
    Logger().Log(u"Directory query failed: " + UTF8ToWideString(e.what()), false, lcGeneral);
  }
  call.SetError(meDirectoryFailed);
  return false;
}

// ------------------------------------------------------------ keyboard layouts

bool TStandardMacros::MacroGetLayout(TMacroCall& call) {
  call.SetResult(LayoutToHex(ports_.Layouts.ForeignWindowLayout()));
  return true;
}

bool TStandardMacros::MacroSetLayout(TMacroCall& call) {
  ports_.Layouts.SwitchLayout(std::u16string(WideTrim(call.Params())));
  return true;
}

bool TStandardMacros::MacroConvertLayout(TMacroCall& call) {
  // The indexes passed to `Value` follow the order of this list: 0 is "-text", 1 is "-layout". The
  // text is handed to the layout port, so the call's own result stays empty.
  const TOptionScan options(call.Params(), {u"-text", u"-layout"});
  ports_.Layouts.TypeWithLayout(options.Value(0), options.Value(1));
  call.SetResult({});
  return true;
}

// ------------------------------------------------------------ actions

bool TStandardMacros::Shell(TMacroCall& call, const TShellRequest& request) {
  // Nothing starts that the program may not start now; a refusal stops the
  // output as a cancel does, but the key that ended the autotext was the
  // user's and reaches the target.
  if (IMacroEngineFrame* frame = call.Engine())
    if (IStartConsent* consent = frame->Host().Consent;
        consent && !consent->MayStart({call.Row(), request.File, request.Parameters, request.Directory})) {
      // Reached only when a consent object is present and refuses; without an engine or a consent
      // object the start goes ahead.
      frame->SendEndingBeforeStop();
      call.SetError(meUserCancelled);
      return false;
    }
  // The key that ended the autotext reaches the target before the program
  // or its window can come up.
  if (IMacroEngineFrame* frame = call.Engine()) frame->SendEndingFirst();
  // The guard below pairs this with `InCall(false)` on every way out, including an exception from
  // `Execute`.
  ports_.Waiter.InCall(true);
  struct Returned {
    IMacroWaiter& waiter;
    ~Returned() { waiter.InCall(false); }
  } returned{ports_.Waiter};
  const int code = ports_.Shell.Execute(request);
  // Code 0 is success; another code is turned into an error in the call's state.
  if (code == 0) return true;
  SetShellExecuteError(call.State(), code);
  return false;
}

bool TStandardMacros::MacroRun(TMacroCall& call) {
  const std::vector<std::u16string> parts = SplitRunText(call.Params());
  if (parts.empty()) {
    call.SetError(meEmptyParams);
    return false;
  }
  TShellRequest request;
  // The quotes keep a program path with blanks in one piece. Parts `a b.exe` and `/x` give the
  // file `"a b.exe"`, the parameters `/x` and an unchanged default directory.
  request.File = u"\"" + parts[0] + u"\"";
  if (parts.size() > 1) request.Parameters = parts[1];
  if (parts.size() > 2) request.Directory = parts[2];
  request.WaitForDde = true;
  return Shell(call, request);
}

bool TStandardMacros::MacroOpen(TMacroCall& call) {
  const std::u16string file = std::u16string(WideTrim(call.Params()));
  if (file.empty()) {
    call.SetError(meEmptyParams);
    return false;
  }
  // Checked before `Shell`, so a missing file ends here with no consent asked and no ending key
  // sent.
  if (!WideFileExists(file)) {
    call.SetError(meFileNotFound);
    return false;
  }
  TShellRequest request;
  request.File = file;
  request.WaitForDde = true;
  return Shell(call, request);
}

bool TStandardMacros::MacroOpenFolder(TMacroCall& call) {
  // Trimming serves only this test; Explorer receives the parameter with its blanks as they are.
  if (std::u16string(WideTrim(call.Params())).empty()) {
    call.SetError(meEmptyParams);
    return false;
  }
  TShellRequest request;
  request.File = u"explorer.exe";
  request.Parameters = call.Params();
  request.Verb = u"open";
  return Shell(call, request);
}

bool TStandardMacros::MacroUrl(TMacroCall& call) {
  if (std::u16string(WideTrim(call.Params())).empty()) {
    call.SetError(meEmptyParams);
    return false;
  }
  TShellRequest request;
  // The untrimmed text is itself the thing to open, whereas openfolder passes its text as a
  // parameter to a fixed program.
  request.File = call.Params();
  request.Verb = u"open";
  return Shell(call, request);
}

bool TStandardMacros::MacroFocus(TMacroCall& call) {
  const std::u16string pattern = std::u16string(WideTrim(call.Params()));
  if (pattern.empty()) {
    call.SetError(meEmptyParams);
    return false;
  }
  focusPattern_ = pattern;
  // Cleared before the search so that a failed one does not leave the window of an earlier call;
  // the new pattern is kept either way.
  focusWindow_ = 0;
  for (const TTopWindow& window : ports_.Windows.TopLevelWindows())
    if (MatchFocusPattern(window.Title, pattern)) {
      // The first match in the order the port lists the windows wins.
      focusWindow_ = window.Handle;
      break;
    }
  if (focusWindow_) {
    // The key that ended the autotext stays with the window it was typed in.
    if (IMacroEngineFrame* frame = call.Engine()) frame->SendEndingFirst();
    ports_.Windows.Activate(focusWindow_);
  }
  // The wait comes after activation but also when nothing matched, so a failed focus takes 300 ms
  // too before its error is set.
  ports_.Waiter.WaitMs(kFocusWaitMs);
  if (focusWindow_) return true;
  call.SetError(meNoWindow);
  return false;
}

bool TStandardMacros::MacroSleep(TMacroCall& call) {
  const std::u16string text = std::u16string(WideTrim(call.Params()));
  if (text.empty()) {
    call.SetError(meEmptyParams);
    return false;
  }
  const auto ms = ParseWholeNumber(text);
  if (!ms) {
    call.SetError(meNotANumber);
    return false;
  }
  // Out-of-range waits are clamped, not refused: 25000 becomes 10000, and -5 becomes 0, which
  // skips the waiter altogether.
  const int wait = std::clamp<int32_t>(*ms, 0, kMaxSleepMs);
  if (wait > 0) ports_.Waiter.WaitMs(wait);
  return true;
}

}  // namespace qym::macros
