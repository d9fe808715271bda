// What the options dialog asks of the program around it: the settings as
// the program runs with them, the facts that decide which controls show,
// the values it applies on OK, and the few changes it makes at once (the
// interface language, the update level, the program hotkeys, the
// auto-learn dictionary). The main window implements it; the gallery and
// the tests hand the dialog their own.
#pragma once

#include <string>
#include <vector>

#include "app/phrase_hotkeys.h"
#include "app/program_settings.h"

namespace qym {

// What the program is and has, read each time the dialog shows.
struct TOptionsFacts {
  // "-hidden": the expert switch shows the refine length.
  bool expert = false;
  // "-hidden" or "-editdictionary": the word list can be edited.
  bool editDictionary = false;
  // The mail client is installed, and its major version (0: none).
  bool mailClientInstalled = false;
  int mailClientVersion = 0;
  // The settings are shared by all users (`SharedSettings`): the start-up
  // shortcut is made for all users, through the elevated object.
  bool sharedSettings = false;
  // The auto-learn dictionary holds words.
  bool hasLearnedWords = false;
  // The program has the auto-learn dialogs (learning from a file and from
  // the phrases, the word list); without them their buttons do not show.
  bool learnDialogs = false;
  // It learns from the mail client's sent mail, and has the auto-learn
  // monitor window; without them their buttons do not show.
  bool mailLearning = false;
  bool monitorWindow = false;
  // The program checks for updates itself ("Check now").
  bool updateCheck = false;
};

class IOptionsHost {
 public:
  virtual ~IOptionsHost() = default;

  // Every setting as the program runs with it now: what each part holds,
  // the interface language as chosen ("Language"), and the proxy the web
  // requests use.
  virtual TProgramSettings CurrentSettings() = 0;
  virtual TOptionsFacts Facts() = 0;
  // OK: `edited` holds the dialog's values and `changed` its rows that
  // differ from what it showed, in the order they are applied.
  virtual void ApplyOptions(const TProgramSettings& edited, const std::vector<size_t>& changed) = 0;

  // ---- at once
  // The names of the languages of the language library, in its order.
  virtual std::vector<std::u16string> LanguageNames() = 0;
  // Entry 0: the language of the user's locale; entry n: language n - 1.
  virtual void SetLanguage(int entry) = 0;
  // "CheckUpdates" (0..3).
  virtual void SetUpdateLevel(int level) = 0;
  // "Check now": an update check starts now, as the menu's "Check for
  // updates" starts it; false when none could start (a phrase-server
  // connection is open). Its end comes back to the dialog as the window
  // messages of the check (`WM_UpdateConnectError`, `WM_UpdateResult`).
  virtual bool CheckUpdatesNow() = 0;
  virtual THotkeyChangeResult SetProgramHotkey(TProgramHotkey which, TExShortcut value) = 0;
  virtual void ClearDictionary() = 0;
  // A learning run from a source, named by its button's text number (629
  // a text file, 643 the phrases, 762 sent mail): the learn dialog shows
  // over the options dialog.
  virtual void RunLearning(int source) = 0;
  // The word list dialog over the options dialog: the dictionary and the
  // blocked words, which it takes back when the dialog closes with OK.
  virtual void EditWordList() = 0;
  // The automatic monitor switched on: its window shows once the editor
  // hides.
  virtual void SwitchAutoMonitorOn() = 0;
  // Whether a UDP port can be listened on now.
  virtual bool UdpPortFree(int port) = 0;
};

}  // namespace qym
