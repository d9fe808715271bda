// `KeyByKeyPaste`: one output piece typed into the target application by
// one of three methods.
#pragma once

#include <functional>

#include "macros/macro_state.h"
#include "macros/target_window.h"

namespace qym::macros {

// "KeyByKeyPasteMethod".
enum TKeyByKeyMethod : int {
  kbUnicode = 0,   // Unicode input events, "KeyDelay" between characters
  kbLayout = 1,    // the keys of the target's keyboard layout
  kbPostChars = 2, // character messages posted to the focused control
};

struct TKeyByKeySettings {
  int Method = kbLayout;
  int KeyDelay = 0;       // ms before each character (method 0)
  bool RandomDelay = false;
};

class TKeyByKeyPaster {
 public:
  TKeyByKeyPaster(TTargetWindow& target, TMacroState& state) : target_(target), state_(state) {}

  // `ownWindow` is the program's main window: the posted characters go to
  // the focused control of the active window of another program.
  void KeyByKeyPaste(const std::u16string& text, const std::u16string& ending, const std::u16string& leading, bool upperCase,
                     const TKeyByKeySettings& settings, WindowHandle targetWindow, WindowHandle ownWindow);

  // Called with the typed string after the counters grew: the main window
  // counts statistics and keeps the target's typed-text buffer.
  std::function<void(const std::u16string& typed)> OnTyped;

 private:
  TTargetWindow& target_;
  TMacroState& state_;
};

// The string `KeyByKeyPaste` types: escapes resolved, Leading + Text +
// Ending (an Ending of CR LF as CR), every LF removed.
std::u16string KeyByKeyString(const std::u16string& text, const std::u16string& ending, const std::u16string& leading, bool upperCase);

}  // namespace qym::macros
