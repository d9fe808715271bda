// The tray icon's rules without windows: which picture and hint the icon
// shows for the program's state, what the balloon says, and what a click
// on the icon does with the modifier keys held.
#pragma once

#include <functional>
#include <string>

#include "services/hotkeys.h"

namespace qym {

// What the icon reflects; filled by the main window from its counters.
struct TTrayState {
  bool busy = false;          // the busy flag or a busy count above 0
  int loadCount = 0;          // phrase files loading
  int saveCount = 0;          // phrase files saving
  int serverFiles = 0;        // phrase files that live on a phrase server
  int connections = 0;        // open phrase-server sessions
  int lockedCount = 0;        // files locked by other users
  bool networkState = false;  // the network state flag (registration failed)
  bool notice1239 = false;    // server notices and errors received
  bool notice1240 = false;
  bool error1237 = false;
  bool error1248 = false;
  bool switchedOff = false;
  // Savings statistics: on, the total seconds and money saved.
  bool statsOn = false;
  double secondsSaved = 0;
  double moneySaved = 0;
};

// The four pictures of the icon.
enum TTrayIconIndex { tiNormal = 0, tiServer = 1, tiSwitchedOff = 2, tiAttention = 3 };

// `UpdateTrayIcon`'s attention rule.
bool TrayAttention(const TTrayState& state);
// The picture: attention, else switched off, else server, else normal;
// the Windows 9x pictures follow at 4..7.
int TrayIconIndex(const TTrayState& state, bool windows9x = false);

// `GetTrayHint`: the title, then a carriage return and the text of the
// first condition that holds (the language texts come from `text`; text
// 956 is a format with the money saved). The title alone when none holds.
using TLanguageText = std::function<std::u16string(int number)>;
std::u16string TrayHint(const TTrayState& state, const std::u16string& title, const TLanguageText& text);

// `ShowTrayBalloon`'s text: the network state's text 955 and the text
// asked for, joined by a carriage return; empty: no balloon.
std::u16string TrayBalloonText(bool networkState, const std::u16string& text, const TLanguageText& languageText);

// What a click on the icon does.
enum class TTrayClick {
  Ignore,               // a phrase is being output
  AutoLearnSettings,    // Ctrl+Alt: the options on their auto-learn page
  SwitchOnOff,          // Ctrl with the left button
  OpenEditorAtLastItem, // Shift
  GeneralSettings,      // Alt
  BringFormToFront,     // a dialog or the editor is in front, or the program is busy
  PopupMenu,            // the tray menu at the click
};

struct TTrayClickContext {
  bool leftButton = false;
  TShiftState shift = 0;
  bool outputActive = false;
  // Another window of the program is active and visible (a dialog, the
  // editor), phrase files load or save, the program is busy, or the main
  // form is visible.
  bool otherFormActive = false;
  bool fileBusy = false;
  bool busy = false;
  bool mainVisible = false;
};

// `TrayIconMouseUp`'s choice.
TTrayClick TrayClickAction(const TTrayClickContext& click);

// The tray menu's own entries, after the main file's: a separator, the
// editor, the new phrase from the selected text, exit; each with its text
// number (0 for the separator) and the editor's hint.
struct TTrayEntry {
  int text;
  int hint;
};
inline constexpr TTrayEntry kTrayEntries[] = {{0, 0}, {711, 717}, {713, 0}, {714, 0}};

}  // namespace qym
