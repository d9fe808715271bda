// What the value and action macros ask of the system: the local clock,
// the regional settings, the clipboard's text, environment strings, the
// shell that starts programs and opens documents and addresses, the
// top-level windows, keyboard layouts, the directory, and the windows that
// ask the user while a phrase runs. The Win32 side implements them
// (macros/win32/macro_system_win32.h, the clipboard in app/); tests fake them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/text_convert.h"
#include "macros/date_time_format.h"
#include "macros/keyboard_output.h"
#include "macros/target_window.h"

namespace qym {
class IDirectoryService;
}

namespace qym::macros {

class ILocalClock {
 public:
  virtual ~ILocalClock() = default;
  // The local date and time.
  virtual TDateTimeValue Now() = 0;
};

class IMacroClipboard {
 public:
  virtual ~IMacroClipboard() = default;
  // The clipboard's Unicode text, else its 8-bit text converted; nothing
  // when it holds no text or cannot be opened.
  virtual std::optional<std::u16string> ReadText() = 0;
  // Puts the text on the clipboard (Unicode; the system offers the 8-bit
  // forms); false when the clipboard cannot be had.
  virtual bool WriteText(const std::u16string& text) = 0;
};

class IEnvironment {
 public:
  virtual ~IEnvironment() = default;
  // The text with its "%name%" references replaced by the variables'
  // values (an unknown name stays as written); nothing when the system
  // cannot expand it.
  virtual std::optional<std::u16string> ExpandStrings(const std::u16string& text) = 0;
};

// One request to the shell.
struct TShellRequest {
  std::u16string File;
  std::u16string Parameters;
  std::u16string Directory;
  std::u16string Verb;          // empty: the default action
  bool WaitForDde = false;  // the call waits until the shell's work is done
  bool operator==(const TShellRequest&) const = default;
};

class IShell {
 public:
  virtual ~IShell() = default;
  // Starts the program, document or address, then waits until the new
  // process is ready for input (at most 2000 ms). 0 on success, else the
  // shell's error code (2 file not found, 3 path not found, 5 access
  // denied, 11 bad format, 27 and 31 no association...).
  virtual int Execute(const TShellRequest& request) = 0;
};

// A top-level window and its whole title.
struct TTopWindow {
  WindowHandle Handle = 0;
  std::u16string Title;
};

class IWindowList {
 public:
  virtual ~IWindowList() = default;
  // The top-level windows in Z order, visible or not.
  virtual std::vector<TTopWindow> TopLevelWindows() = 0;
  virtual bool Activate(WindowHandle window) = 0;
};

class IKeyboardLayouts {
 public:
  virtual ~IKeyboardLayouts() = default;
  // The keyboard layout of the active window of another program (0 when
  // there is none).
  virtual uint64_t ForeignWindowLayout() = 0;
  // `SwitchKeyboardLayout`: that window switches to the named layout
  // («00000407»); failures are ignored.
  virtual void SwitchLayout(const std::u16string& name) = 0;
  // Loads the named layout (not activated) and types the text through its
  // keys; a layout that cannot be loaded types nothing.
  virtual void TypeWithLayout(const std::u16string& text, const std::u16string& layoutName) = 0;
};

// A point on the screen.
struct TScreenPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TScreenPoint&) const = default;
};

// The input window's question and what came of it.
struct TInputQuestion {
  std::u16string Caption;
  // The question the window shows above its text; none: it shows none.
  std::u16string Prompt;
  std::u16string Default;
  bool SingleLine = false;
  // Where the user last left the window with "Save window position"
  // checked; nothing: beside the caret.
  std::optional<TScreenPoint> SavedPosition;
};
struct TInputAnswer {
  bool Ok = false;
  std::u16string Text;
  // Where the window stood when it closed with "Save window position"
  // checked; nothing: that position is forgotten.
  std::optional<TScreenPoint> SavePosition;
};

struct TDateQuestion {
  std::u16string Caption;
  TDateTimeValue Date;
  bool ManualInput = false;
};

class IRunTimeDialogs {
 public:
  virtual ~IRunTimeDialogs() = default;
  // The input window, modal; not Ok when it was cancelled or closed.
  virtual TInputAnswer AskInput(const TInputQuestion& question) = 0;
  // The calendar window, modal; nothing when it was cancelled or closed.
  virtual std::optional<TDateTimeValue> AskDate(const TDateQuestion& question) = 0;
};

// Waits letting the message loop run (`WaitMs`).
class IMacroWaiter {
 public:
  virtual ~IMacroWaiter() = default;
  virtual void WaitMs(int ms) = 0;
  // An action waits for another program (a mail program's send window)
  // from `on` true to false: meanwhile the keys the user types go to the
  // window that has the focus instead of waiting for the output.
  virtual void OtherProgramsTurn(bool /*on*/) {}
  // A call that gives no sign of life until it returns (a program
  // starting) begins (`on`) or has returned: the keys typed meanwhile keep
  // waiting for the output all the while.
  virtual void InCall(bool /*on*/) {}
};

// Everything together, owned by the program's start (or a test).
struct TMacroPorts {
  ILocalClock& Clock;
  const TFormatSettings& Formats;
  IMacroClipboard& Clipboard;
  IEnvironment& Environment;
  IShell& Shell;
  IWindowList& Windows;
  IKeyboardLayouts& Layouts;
  IRunTimeDialogs& Dialogs;
  IMacroWaiter& Waiter;
  // The directory for the adldap macro; null where there is none.
  IDirectoryService* Directory;
  // A text of the language library (the default captions 1218 and 1339).
  std::function<std::u16string(int)> GetString;
  // The ANSI code page of the asc macro.
  unsigned CodePage;
};

}  // namespace qym::macros
