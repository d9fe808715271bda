// Program and phrase hotkeys: what the main window does with a WM_HOTKEY.
// Every hotkey value is registered under the value itself as its id, so
// the id of the message is the hotkey value. Four program hotkeys come from
// the settings; every other registered hotkey belongs to phrases, variables
// or folders, found through the main phrase file's hotkey index. A hotkey
// used both by a program function and by phrases acts as the program
// function.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "app/app_log.h"
#include "app/hook_messages_port.h"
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

// The program's own hotkeys as the output sees them: the paste key the
// output presses goes to the target, even where the user gave a phrase or
// a program function a hotkey on the same keys (which the system would
// otherwise hand to the program instead).
class IOutputHotkeys {
 public:
  virtual ~IOutputHotkeys() = default;
  // The program's hotkey on `shortcut`, if it holds one, is given back to
  // the system; true when one was.
  virtual bool SetAside(TExShortcut /*shortcut*/) { return false; }
  // The hotkey set aside is the program's again.
  virtual void TakeBack() {}
};

// The registrations of the main window's hotkeys with the system. The
// program functions and the phrases may share a value: it is registered
// once and stays registered while anyone holds it. A value the system
// refuses (another program has taken it) is logged each time and reported
// once per run with its text; the other hotkeys are registered all the
// same. While the output presses keys the program holds a value of (its
// Ctrl+V), that value is set aside: given back to the system and taken
// again afterwards, its holders unchanged.
class THotkeyRegistrations final : public IHotkeyWindow, public IOutputHotkeys {
 public:
  using TReport = std::function<void(TExShortcut shortcut, const std::u16string& text)>;
  THotkeyRegistrations(IHotkeyWindow& system, TMainLog& log) : system_(system), log_(log) {}
  void SetReport(TReport report) { report_ = std::move(report); }

  bool RegisterHotKey(int id, unsigned modifiers, unsigned key) override;
  bool UnregisterHotKey(int id) override;
  bool Registered(TExShortcut shortcut) const { return holders_.count(shortcut) != 0; }
  // Values registered with the system.
  int Count() const { return int(holders_.size()); }

  // IOutputHotkeys: one value at a time. A value set aside counts as
  // registered; asked for meanwhile, it is registered when taken back.
  bool SetAside(TExShortcut shortcut) override;
  void TakeBack() override;

  // While one lives, a refused value is logged but not reported: the one
  // who asked tells the user itself (a hotkey set in the options dialog).
  class TQuiet {
   public:
    explicit TQuiet(THotkeyRegistrations& registrations) : registrations_(registrations) { ++registrations_.quiet_; }
    ~TQuiet() { --registrations_.quiet_; }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

   private:
    THotkeyRegistrations& registrations_;
  };

 private:
  // Logs a value the system refused, and reports it once.
  void Refused(int id);

  IHotkeyWindow& system_;
  TMainLog& log_;
  TReport report_;
  std::map<int, int> holders_;
  std::set<int> reported_;
  int quiet_ = 0;
  // The value set aside; 0: none.
  int aside_ = 0;
};

// The program hotkeys of the settings ("General" section); 0: none.
struct TProgramHotkeyValues {
  // A new phrase from the text selected in the target (Ctrl+Alt+C).
  TExShortcut NewPhraseShortcut = 3139;
  // The editor at the phrase last used.
  TExShortcut LastUsedShortcut = 0;
  // The editor and the options dialog.
  TExShortcut OpenSetShortcut = 0;
  // Switches the program off and on.
  TExShortcut EnDisAppShortcut = 0;
};

// The four program hotkeys.
enum class TProgramHotkey { NewPhrase, LastUsed, OpenSettings, Switch };

// What became of a program hotkey the user set: taken, or refused because
// another program holds the combination, or another program hotkey of
// this program has it (`other`). A refused value leaves the old one
// registered and in place.
enum class THotkeyChange { Applied, HeldByOtherProgram, HeldByProgram };
struct THotkeyChangeResult {
  THotkeyChange change = THotkeyChange::Applied;
  TProgramHotkey other = TProgramHotkey::NewPhrase;
};

// What the program hotkeys do, carried out by the main window.
class IProgramHotkeyActions {
 public:
  virtual ~IProgramHotkeyActions() = default;
  // `ActivateTargetWindow` after `delayMs`, releasing held modifier keys
  // (Alt too).
  virtual void ActivateTarget(int delayMs) = 0;
  // `NewPhraseFromSelection` into the main phrase file; `suspension` (none
  // without a hook) holds the user's keys until the copy is read.
  virtual void NewPhraseFromSelection(THookSuspension* suspension) = 0;
  // A selection is being copied: the hotkey's repeats wait for nothing.
  virtual bool NewPhraseBusy() { return false; }
  // The editor opens at the item output last.
  virtual void OpenEditorAtLastItem() = 0;
  // The editor, then the options dialog.
  virtual void OpenSettings() = 0;
  // `SetDisabled`: the program switched off (true) or on.
  virtual void SetDisabled(bool disabled) = 0;
  // `PassHotkeyToEditor`: the editor's focused hotkey field takes it.
  virtual void PassHotkeyToEditor(TExShortcut shortcut) = 0;
};

class TPhraseHotkeys {
 public:
  TPhraseHotkeys(TTypingMonitor& monitor, TPasteDriver& driver, TMainLog& log)
      : monitor_(monitor), driver_(driver), log_(log) {}
  ~TPhraseHotkeys();

  void SetSource(const IHotkeySource* source) { source_ = source; }
  // The program functions, the hook thread their work suspends and the
  // window their hotkeys are registered for; none: program hotkeys do
  // nothing.
  void SetProgramActions(IProgramHotkeyActions* actions, IHookThread* hook, IHotkeyWindow* window);

  // The setters of the program hotkeys: the old value is unregistered, the
  // new one registered.
  void SetProgramHotkeys(const TProgramHotkeyValues& values);
  const TProgramHotkeyValues& ProgramHotkeys() const { return program_; }
  // One program hotkey as the user sets it: the new value is registered
  // before the old one goes, so that a value the system refuses changes
  // nothing; a value another program hotkey has is refused too.
  THotkeyChangeResult ChangeProgramHotkey(TProgramHotkey which, TExShortcut value);
  TExShortcut ProgramHotkey(TProgramHotkey which) const;

  // A registered hotkey was pressed: nothing while an output runs; in the
  // program's own windows it goes to the editor's hotkey field; otherwise a
  // program hotkey does its work, else the phrase or folder of the hotkey
  // is output.
  void WMHotKey(TExShortcut shortcut);

 private:
  void SetProgramHotkey(TExShortcut& field, TExShortcut value);
  bool RunProgramHotkey(TExShortcut shortcut);
  void PhraseHotkey(TExShortcut shortcut);

  TTypingMonitor& monitor_;
  TPasteDriver& driver_;
  TMainLog& log_;
  const IHotkeySource* source_ = nullptr;
  IProgramHotkeyActions* actions_ = nullptr;
  IHookThread* hook_ = nullptr;
  IHotkeyWindow* window_ = nullptr;
  TProgramHotkeyValues program_{0, 0, 0, 0};
};

}  // namespace qym
