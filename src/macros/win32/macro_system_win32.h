// The system side of the value and action macros on Win32: the local
// clock, the regional settings, environment strings, the shell, the
// top-level windows, keyboard layouts, and the input and calendar windows
// placed beside the caret. The macros wait through the program's phrase
// output, which keeps the keys typed meanwhile waiting.
#pragma once

#include <windows.h>

#include <functional>

#include "macros/macro_system_port.h"
#include "macros/target_window.h"

namespace qym::macros {

class TInputForm;
class TCalendarDialog;

class TWin32LocalClock final : public ILocalClock {
 public:
  TDateTimeValue Now() override;
};

// The user's regional settings in the format language.
TFormatSettings ReadSystemFormatSettings();

class TWin32Environment final : public IEnvironment {
 public:
  std::optional<std::u16string> ExpandStrings(const std::u16string& text) override;
};

class TWin32Shell final : public IShell {
 public:
  int Execute(const TShellRequest& request) override;
  // Told of each process started, which it then owns; none: the handle is
  // closed.
  std::function<void(HANDLE process)> OnStarted;
};

class TWin32WindowList final : public IWindowList {
 public:
  std::vector<TTopWindow> TopLevelWindows() override;
  bool Activate(WindowHandle window) override;
};

// Keyboard layouts through the target's keyboard output.
class TWin32KeyboardLayouts final : public IKeyboardLayouts {
 public:
  TWin32KeyboardLayouts(TTargetWindow& target, HWND ownWindow) : target_(target), own_(ownWindow) {}
  uint64_t ForeignWindowLayout() override;
  void SwitchLayout(const std::u16string& name) override;
  void TypeWithLayout(const std::u16string& text, const std::u16string& layoutName) override;

 private:
  TTargetWindow& target_;
  HWND own_;
};

// The input and calendar windows: made for one question each, the input
// window beside the caret of the foreground window.
class TWin32RunTimeDialogs final : public IRunTimeDialogs {
 public:
  // `caret`: the caret rectangle of the foreground window on the screen.
  TWin32RunTimeDialogs(const TFormatSettings& formats, std::function<TRect()> caret);
  ~TWin32RunTimeDialogs() override;

  TInputAnswer AskInput(const TInputQuestion& question) override;
  std::optional<TDateTimeValue> AskDate(const TDateQuestion& question) override;
  // Closes an open input or calendar window as if Cancel were pressed.
  void CancelOpen();

  // `InputOnTop`: the input windows stay above the other windows.
  bool InputOnTop() const { return inputOnTop_; }
  void SetInputOnTop(bool value) { inputOnTop_ = value; }

  // The window of the question being asked (for tests); null when none.
  HWND OpenWindow() const;

 private:
  const TFormatSettings& formats_;
  std::function<TRect()> caret_;
  bool inputOnTop_ = true;
  TInputForm* input_ = nullptr;
  TCalendarDialog* calendar_ = nullptr;
};

}  // namespace qym::macros
