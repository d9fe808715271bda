// Phrase hotkeys: what the main window does with the WM_HOTKEY of a hotkey
// that phrases, variables or folders carry. The id of the message is the
// hotkey value itself. A hotkey whose one allowed phrase or variable is
// found is output at once; a hotkey that would need the phrase menu at the
// caret is not registered at all (`CanActOnHotkey`), so that no key
// combination is taken from other programs for nothing.
#pragma once

#include <vector>

#include "app/app_log.h"
#include "services/hotkeys.h"

namespace qym {

class TQymData;
class TPasteDriver;
class TTypingMonitor;

// The items of a hotkey: the main phrase file's hotkey index.
class IHotkeySource {
 public:
  virtual ~IHotkeySource() = default;
  // `FindByShortcut`: every item that carries the hotkey.
  virtual void FindByShortcut(TExShortcut shortcut, std::vector<TQymData*>& items) const = 0;
};

// Whether the program can act on a hotkey carried by these items: it
// outputs one phrase or variable at once. A folder, or several items that
// one program could all allow (more than one without an application
// filter), ask for the phrase menu at the caret, which the program does not
// show yet.
bool CanActOnHotkey(const std::vector<TQymData*>& items);

class TPhraseHotkeys {
 public:
  TPhraseHotkeys(TTypingMonitor& monitor, TPasteDriver& driver, TMainLog& log)
      : monitor_(monitor), driver_(driver), log_(log) {}

  void SetSource(const IHotkeySource* source) { source_ = source; }

  // `WMHotKey` for a hotkey of phrases.
  void WMHotKey(TExShortcut shortcut);

 private:
  TTypingMonitor& monitor_;
  TPasteDriver& driver_;
  TMainLog& log_;
  const IHotkeySource* source_ = nullptr;
};

}  // namespace qym
