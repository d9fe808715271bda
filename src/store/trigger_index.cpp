#include "store/trigger_index.h"

#include "services/key_case.h"
#include "store/item_text.h"

namespace qym {

bool TTriggerIndex::AddAutotext(const std::u16string& text, TQymData* item) {
  if (!item) return false;
  bool added = false;
  const std::vector<std::u16string_view> parts = itemtext::Split(text, u'|');
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::u16string_view part = parts[i];
    if (part.empty()) continue;
    bool repeated = false;
    for (size_t j = 0; j < i && !repeated; ++j) repeated = KeySameText(parts[j], part);
    if (repeated) continue;
    if (updateCount_ > 0) {
      autotextIndex_.Append(std::u16string(part), item);
      autotextUnsorted_ = true;
    } else {
      autotextIndex_.InsertSorted(std::u16string(part), item);
    }
    added = true;
  }
  return added;
}

void TTriggerIndex::RemoveAutotext(const std::u16string& text, TQymData* item) {
  for (std::u16string_view part : itemtext::Split(text, u'|'))
    if (!part.empty()) autotextIndex_.Remove(part, item);
}

bool TTriggerIndex::AddShortcut(TExShortcut shortcut, TQymData* item) {
  if (shortcut == 0 || !item) return false;
  if (updateCount_ > 0) {
    shortcutIndex_.Append(shortcut, item);
    shortcutUnsorted_ = true;
  } else {
    shortcutIndex_.InsertSorted(shortcut, item);
  }
  RegisterExHotkey(hotkeyWindow_, shortcut);
  return true;
}

void TTriggerIndex::RemoveShortcut(TExShortcut shortcut, TQymData* item) {
  shortcutIndex_.Remove(shortcut, item);
  if (!shortcutIndex_.Contains(shortcut)) UnregisterExHotkey(hotkeyWindow_, shortcut);
}

void TTriggerIndex::BeginUpdate() {
  if (updateCount_ == 0) {
    autotextUnsorted_ = false;
    shortcutUnsorted_ = false;
  }
  ++updateCount_;
}

void TTriggerIndex::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) SortIndexes();
}

void TTriggerIndex::SortIndexes() {
  if (autotextUnsorted_ || !autotextIndex_.IsSorted()) autotextIndex_.Sort();
  if (shortcutUnsorted_ || !shortcutIndex_.IsSorted()) shortcutIndex_.Sort();
  autotextUnsorted_ = false;
  shortcutUnsorted_ = false;
}

void TTriggerIndex::Clear() {
  autotextIndex_.Clear();
  shortcutIndex_.Clear();
}

}  // namespace qym
