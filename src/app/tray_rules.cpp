/*
 * Turns a snapshot of the program's state into the tray icon's picture, hint and click action. The
 * picture builds on TrayAttention while the hint walks its own chain of conditions, so the two can
 * differ. Nothing is kept between calls, and in each chain the order of the tests is the priority.
 */
#include "app/tray_rules.h"

#include "app/savings.h"

namespace qym {

bool TrayAttention(const TTrayState& s) {
  if (s.busy || s.loadCount > 0 || s.saveCount > 0) return true;
  // Without server files the network state, notices and errors raise no attention, though TrayHint
  // still shows their texts.
  if (s.serverFiles <= 0) return false;
  return s.networkState || s.notice1239 || s.notice1240 || s.error1237 || s.error1248 ||
         s.connections < s.serverFiles;
}

int TrayIconIndex(const TTrayState& s, bool windows9x) {
  int index = tiNormal;
  if (TrayAttention(s))
    index = tiAttention;
  else if (s.switchedOff)
    index = tiSwitchedOff;
  else if (s.serverFiles > 0)
    index = tiServer;
  // The second set keeps the order of the first: tiSwitchedOff, 2, becomes 6.
  return windows9x ? index + 4 : index;
}

std::u16string TrayHint(const TTrayState& s, const std::u16string& title, const TLanguageText& text) {
  int number = 0;
  if (s.loadCount > 0)
    number = 953;
  else if (s.saveCount > 0)
    number = 954;
  else if (s.notice1239)
    number = 853;
  else if (s.notice1240)
    number = 854;
  else if (s.error1237)
    number = 866;
  else if (s.error1248)
    number = 878;
  else if (s.networkState)
    number = 955;
  else if (s.connections < s.serverFiles)
    number = 959;
  else if (s.lockedCount > 0)
    number = 869;
  else if (s.switchedOff)
    number = 870;
  else if (s.statsOn && s.secondsSaved >= 3600 && s.moneySaved > 0)
    return title + u'\r' + FormatLanguageText(text(956), {s.moneySaved});
  if (!number) return title;
  return title + u'\r' + text(number);
}

std::u16string TrayBalloonText(bool networkState, const std::u16string& text, const TLanguageText& languageText) {
  const std::u16string state = networkState ? languageText(955) : std::u16string();
  if (state.empty()) return text;
  if (text.empty()) return state;
  return state + u'\r' + text;
}

TTrayClick TrayClickAction(const TTrayClickContext& c) {
  if (c.outputActive) return TTrayClick::Ignore;
  const bool shift = c.shift & ssShift, ctrl = c.shift & ssCtrl, alt = c.shift & ssAlt;
  // Tested before the single keys, or Ctrl+Alt with the left button would switch on or off. Ctrl
  // with another button and no other modifier falls through to the last two choices.
  if (ctrl && alt) return TTrayClick::AutoLearnSettings;
  if (ctrl && c.leftButton) return TTrayClick::SwitchOnOff;
  if (shift) return TTrayClick::OpenEditorAtLastItem;
  if (alt) return TTrayClick::GeneralSettings;
  if (c.otherFormActive || c.fileBusy || c.busy || c.mainVisible) return TTrayClick::BringFormToFront;
  return TTrayClick::PopupMenu;
}

}  // namespace qym
