// What the insert and message-box macros ask of the system: a menu of
// phrases shown modally at the caret of the target window, and the
// system's message box. The Win32 side implements them
// (macros/win32/phrase_choice_win32.h); tests fake them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/text_convert.h"
#include "macros/keyboard_output.h"

namespace qym::macros {

class IMacroItem;

// One entry of the phrase-choice menu: a phrase or variable to choose, or
// a folder whose entries open as a submenu.
struct TChoiceEntry {
  IMacroItem* Item = nullptr;
  std::u16string Caption;  // the description, every "&" doubled
  std::u16string Hint;     // a phrase's or variable's preview
  bool IsFolder = false;
  std::vector<TChoiceEntry> Children;
};

// Buttons of the message box, as the system numbers its flags and answers.
enum TMessageBoxFlag : uint32_t {
  mbfOk = 0,
  mbfOkCancel = 1,
  mbfYesNoCancel = 3,
  mbfYesNo = 4,
  mbfDefaultButton2 = 256,
  mbfDefaultButton3 = 512,
};
enum TMessageBoxAnswer : int { mbaOk = 1, mbaCancel = 2, mbaYes = 6, mbaNo = 7 };

class IPhraseChoice {
 public:
  virtual ~IPhraseChoice() = default;
  // Brings `window` to the foreground, waits 30 ms and shows the entries
  // as a menu at the bottom right of its caret until the user chooses or
  // closes it; the chosen item, or none when the menu was closed.
  virtual IMacroItem* ChooseFromMenu(const std::vector<TChoiceEntry>& entries, WindowHandle window) = 0;
  // The message box with no owner, in the foreground; the button pressed
  // (`TMessageBoxAnswer`).
  virtual int ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t flags) = 0;
};

}  // namespace qym::macros
