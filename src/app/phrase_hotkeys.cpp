#include "app/phrase_hotkeys.h"

#include <algorithm>

#include "app/paste_driver.h"
#include "app/typing_monitor.h"
#include "store/trigger_items.h"

namespace qym {

bool CanActOnHotkey(const std::vector<TQymData*>& items) {
  if (items.empty()) return false;
  int unrestricted = 0;
  for (const TQymData* item : items) {
    if (!item->IsPhrase() && !item->IsVariable()) return false;
    if (!item->HasAppRestriction()) ++unrestricted;
  }
  return unrestricted <= 1;
}

void TPhraseHotkeys::WMHotKey(TExShortcut shortcut) {
  log_.WriteLog(u"Hotkey catched: " + ExShortcutToText(shortcut), lcKeys, true);
  TTypingMonitor& m = monitor_;
  if (m.OutputActive) return;
  // In the program's own windows a hotkey belongs to the editor's hotkey
  // field.
  if (m.IsOwnWindowActive()) return;
  if (!m.CanProcessChars() || !source_) return;
  std::vector<TQymData*> items;
  source_->FindByShortcut(shortcut, items);
  if (items.empty()) return;

  m.ResetPopupState();
  m.MatchTriggerChar.clear();
  m.MatchedText.clear();
  m.MatchUsedPrefix = false;
  m.PopupFolder = nullptr;
  m.PopupFromHotkey = true;

  m.FollowForeground();
  AutoWordRec* buffer = m.GetTargetBuffer();
  if (!buffer) return;
  const std::u16string appName = buffer->AppName;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const TQymData* item) { return !item->IsAllowedInTarget(appName); }),
              items.end());
  if (items.size() == 1) {
    driver_.PasteItem(items.front());
  } else if (items.size() > 1) {
    log_.WriteLog(u"Hotkey of " + IntText(int64_t(items.size())) + u" phrases needs the phrase menu", lcKeys, true);
  }
}

}  // namespace qym
