#include "store/trigger_index.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <vector>

#include "base/job_thread.h"
#include "base/load_timeline.h"
#include "services/key_case.h"
#include "store/item_text.h"
#include "store/trigger_items.h"

namespace qym {

namespace {

// Calls `visit` with each alternative of an autotext ("|"-separated, empty
// ones included) and the text before it; no list is made, as every item of
// a load passes here.
template <class Visit>
void ForEachAlternative(std::u16string_view text, Visit visit) {
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(u'|', start);
    const size_t end = bar == std::u16string_view::npos ? text.size() : bar;
    visit(text.substr(start, end - start), text.substr(0, start));
    if (bar == std::u16string_view::npos) return;
    start = bar + 1;
  }
}

// True when an alternative of `before` has the letters of `part`.
bool Repeats(std::u16string_view before, std::u16string_view part) {
  bool repeated = false;
  ForEachAlternative(before, [&](std::u16string_view earlier, std::u16string_view) {
    if (!repeated && earlier.size() == part.size() && KeySameText(earlier, part)) repeated = true;
  });
  return repeated;
}

}  // namespace

bool TTriggerIndex::AddAutotext(const std::u16string& text, TQymData* item) {
  if (!item || text.empty()) return false;
  // Nearly every autotext is a single alternative: it is added as it is.
  if (std::find(text.begin(), text.end(), u'|') == text.end()) {
    AddAlternative(text, item);
    return true;
  }
  bool added = false;
  ForEachAlternative(text, [&](std::u16string_view part, std::u16string_view before) {
    if (part.empty() || Repeats(before, part)) return;
    AddAlternative(part, item);
    added = true;
  });
  return added;
}

void TTriggerIndex::AddAlternative(std::u16string_view part, TQymData* item) {
  if (updateCount_ > 0) {
    autotextIndex_.Append(part, item);
    autotextUnsorted_ = true;
  } else {
    autotextIndex_.InsertSorted(part, item);
  }
}

void TTriggerIndex::RemoveAutotext(const std::u16string& text, TQymData* item) {
  ForEachAlternative(text, [&](std::u16string_view part, std::u16string_view) {
    if (!part.empty()) autotextIndex_.Remove(part, item);
  });
}

bool TTriggerIndex::AddShortcut(TExShortcut shortcut, TQymData* item) {
  if (shortcut == 0 || !item) return false;
  if (updateCount_ > 0) {
    shortcutIndex_.Append(shortcut, item);
    shortcutUnsorted_ = true;
  } else {
    shortcutIndex_.InsertSorted(shortcut, item);
  }
  UpdateHotkey(shortcut);
  return true;
}

void TTriggerIndex::RemoveShortcut(TExShortcut shortcut, TQymData* item) {
  shortcutIndex_.Remove(shortcut, item);
  UpdateHotkey(shortcut);
}

void TTriggerIndex::SetHotkeyFilter(THotkeyFilter filter) {
  hotkeyFilter_ = std::move(filter);
  std::vector<TExShortcut> keys = registered_;
  for (int i = 0; i < shortcutIndex_.Count(); ++i) keys.push_back(TExShortcut(shortcutIndex_.Item(i).Key));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (TExShortcut key : keys) UpdateHotkey(key);
}

void TTriggerIndex::SetHotkeyWindow(IHotkeyWindow* window) {
  if (window == hotkeyWindow_) return;
  for (TExShortcut key : registered_) UnregisterExHotkey(hotkeyWindow_, key);
  registered_.clear();
  hotkeyWindow_ = window;
  SetHotkeyFilter(std::move(hotkeyFilter_));
}

void TTriggerIndex::UpdateHotkey(TExShortcut shortcut) {
  if (shortcut == 0) return;
  if (updateCount_ > 0 || !shortcutIndex_.IsSorted()) {
    pendingHotkeys_.push_back(shortcut);
    return;
  }
  // Whether an item carries the hotkey; its items are gathered only for a
  // filter (a large load has thousands per hotkey).
  bool wanted = shortcutIndex_.Contains(shortcut);
  if (wanted && hotkeyFilter_) {
    std::vector<void*> data;
    shortcutIndex_.CollectData(shortcut, data);
    std::vector<TQymData*> items;
    items.reserve(data.size());
    for (void* d : data) items.push_back(static_cast<TQymData*>(d));
    wanted = hotkeyFilter_(items);
  }
  const auto at = std::find(registered_.begin(), registered_.end(), shortcut);
  const bool registered = at != registered_.end();
  if (wanted && !registered) {
    if (RegisterExHotkey(hotkeyWindow_, shortcut)) registered_.push_back(shortcut);
  } else if (!wanted && registered) {
    UnregisterExHotkey(hotkeyWindow_, shortcut);
    registered_.erase(at);
  }
}

void TTriggerIndex::UpdatePendingHotkeys() {
  std::vector<TExShortcut> keys;
  keys.swap(pendingHotkeys_);
  // Each shortcut once, in ascending order: a load leaves one per phrase
  // with a hotkey, and a bit per possible shortcut sorts them in one pass.
  static_assert(sizeof(TExShortcut) == 2);
  std::vector<uint64_t> seen(65536 / 64);
  for (TExShortcut key : keys) seen[key >> 6] |= uint64_t(1) << (key & 63);
  for (size_t word = 0; word < seen.size(); ++word)
    for (uint64_t bits = seen[word]; bits; bits &= bits - 1)
      UpdateHotkey(TExShortcut(word * 64 + size_t(__builtin_ctzll(bits))));
}

void TTriggerIndex::RemoveItems(const std::function<bool(const TQymData*)>& drop) {
  std::vector<const TStringData*> keptTexts;
  keptTexts.reserve(size_t(autotextIndex_.Count()));
  for (int i = 0; i < autotextIndex_.Count(); ++i) {
    const TStringData& entry = autotextIndex_.Item(i);
    auto* item = static_cast<TQymData*>(entry.Data);
    if (drop(item))
      item->ForgetRegistration();
    else
      keptTexts.push_back(&entry);
  }
  if (keptTexts.size() != size_t(autotextIndex_.Count())) {
    TDataStringList rebuilt;
    for (const TStringData* entry : keptTexts) rebuilt.Append(entry->Key, entry->Data);
    rebuilt.Sort();
    autotextIndex_ = std::move(rebuilt);
  }

  std::vector<TIntegerData> keptKeys;
  std::vector<int32_t> droppedKeys;
  for (int i = 0; i < shortcutIndex_.Count(); ++i) {
    const TIntegerData& entry = shortcutIndex_.Item(i);
    auto* item = static_cast<TQymData*>(entry.Data);
    if (drop(item)) {
      item->ForgetRegistration();
      droppedKeys.push_back(entry.Key);
    } else {
      keptKeys.push_back(entry);
    }
  }
  if (droppedKeys.empty()) return;
  TDataIntegerList rebuilt;
  for (const TIntegerData& entry : keptKeys) rebuilt.Append(entry.Key, entry.Data);
  rebuilt.Sort();
  shortcutIndex_ = std::move(rebuilt);
  std::sort(droppedKeys.begin(), droppedKeys.end());
  droppedKeys.erase(std::unique(droppedKeys.begin(), droppedKeys.end()), droppedKeys.end());
  for (int32_t key : droppedKeys) UpdateHotkey(TExShortcut(key));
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
  QYM_STAMP("sorts begin");
  const bool sortTexts = autotextUnsorted_ || !autotextIndex_.IsSorted();
  const bool sortKeys = shortcutUnsorted_ || !shortcutIndex_.IsSorted();
  // The two lists share nothing: after a large load the hotkeys sort on a
  // thread of their own (a spare one, which the program's start makes for
  // it) while the autotexts sort here. A thread costs more than sorting a
  // short list, and without one both sort here. The job's failure is
  // declared first: the thread is joined, also when the autotexts' sort
  // fails, before what the job writes goes.
  std::exception_ptr keysFailed;
  TJobThread keys;
  if (sortTexts && sortKeys && autotextIndex_.Count() >= kSortApartFrom && shortcutIndex_.Count() >= kSortApartFrom) {
    try {
      keys = TJobThread([this, &keysFailed] {
        try {
          shortcutIndex_.Sort();
        } catch (...) {
          keysFailed = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
    }
  }
  if (sortTexts) autotextIndex_.Sort();
  QYM_STAMP("text sort end");
  if (keys.joinable()) {
    keys.join();
    if (keysFailed) std::rethrow_exception(keysFailed);
  } else if (sortKeys) {
    shortcutIndex_.Sort();
  }
  QYM_STAMP("hotkey sort end");
  autotextUnsorted_ = false;
  shortcutUnsorted_ = false;
  if (updateCount_ == 0 && !pendingHotkeys_.empty()) UpdatePendingHotkeys();
  QYM_STAMP("hotkeys registered");
}

void TTriggerIndex::Clear() {
  autotextIndex_.Clear();
  shortcutIndex_.Clear();
}

void TTriggerIndex::LookupAutotext(std::u16string_view text, std::vector<const TStringData*>& list, bool clear,
                                   bool withLonger) const {
  if (text.empty()) return;
  if (clear) list.clear();
  if (withLonger)
    autotextIndex_.CollectPrefixed(text, list, 3);
  else
    autotextIndex_.CollectEqual(text, list);
}

}  // namespace qym
