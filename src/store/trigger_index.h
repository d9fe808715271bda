// The main file's autotext and hotkey indexes as the items see them: every
// item registers its autotext alternatives and its hotkey here while its
// triggers are active and removes them when they stop being active or the
// item goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/hotkeys.h"
#include "services/key_lists.h"

namespace qym {

class TQymData;

class ITriggerIndex {
 public:
  virtual ~ITriggerIndex() = default;
  // Adds each non-empty alternative of `text` (split at "|") that is the
  // first of its letters in that text; true when one was added.
  virtual bool AddAutotext(const std::u16string& text, TQymData* item) = 0;
  virtual void RemoveAutotext(const std::u16string& text, TQymData* item) = 0;
  // Adds the hotkey and registers it with the hotkey window when the filter
  // lets it through; false for 0.
  virtual bool AddShortcut(TExShortcut shortcut, TQymData* item) = 0;
  // Removes the entry; unregisters the hotkey when no item keeps it, or when
  // the filter no longer lets it through.
  virtual void RemoveShortcut(TExShortcut shortcut, TQymData* item) = 0;
};

// The two indexes: sorted lists searched by bisection; during an update new
// entries are appended and sorted once when the outermost update ends.
class TTriggerIndex : public ITriggerIndex {
 public:
  explicit TTriggerIndex(IHotkeyWindow* hotkeyWindow = nullptr) : hotkeyWindow_(hotkeyWindow) {}

  // Which hotkeys are registered with the system, asked with the items
  // that carry one: a registered hotkey is taken away from every other
  // program, so the program registers only those it can act on. No filter:
  // every hotkey an item carries. Setting it decides every hotkey again.
  using THotkeyFilter = std::function<bool(const std::vector<TQymData*>& items)>;
  void SetHotkeyFilter(THotkeyFilter filter);
  // The hotkeys registered with the system.
  const std::vector<TExShortcut>& RegisteredHotkeys() const { return registered_; }
  // Registers the hotkeys with `window` from now on: those registered with
  // the window before are unregistered there, and every hotkey the items
  // carry is decided again for the new one (an index filled without a
  // window gets its hotkeys registered now).
  void SetHotkeyWindow(IHotkeyWindow* window);

  bool AddAutotext(const std::u16string& text, TQymData* item) override;
  void RemoveAutotext(const std::u16string& text, TQymData* item) override;
  bool AddShortcut(TExShortcut shortcut, TQymData* item) override;
  void RemoveShortcut(TExShortcut shortcut, TQymData* item) override;

  // Takes every entry whose item `drop` selects out of both indexes in one
  // pass (a file that empties, the tree that goes): those items forget that
  // they were registered, and hotkeys no item keeps any more are
  // unregistered, each once.
  void RemoveItems(const std::function<bool(const TQymData*)>& drop);

  void BeginUpdate();
  // Sorts the indexes when the outermost update ends.
  void EndUpdate();
  bool IsUpdating() const { return updateCount_ > 0; }
  void SortIndexes();
  void Clear();

  // The entries whose key equals `text` without regard to case and, with
  // `withLonger`, those whose key continues `text` by at least three
  // characters, appended to `list` (emptied first with `clear`). Nothing
  // for an empty text.
  void LookupAutotext(std::u16string_view text, std::vector<const TStringData*>& list, bool clear,
                      bool withLonger) const;

  const TDataStringList& AutotextIndex() const { return autotextIndex_; }
  const TDataIntegerList& ShortcutIndex() const { return shortcutIndex_; }
  bool AutotextIndexUnsorted() const { return autotextUnsorted_; }
  bool ShortcutIndexUnsorted() const { return shortcutUnsorted_; }

 private:
  // Adds one non-empty alternative: appended during an update, else sorted in.
  void AddAlternative(std::u16string_view part, TQymData* item);
  // Registers or unregisters a hotkey as its items and the filter say;
  // during an update once the outermost update ends, when the index can be
  // searched.
  void UpdateHotkey(TExShortcut shortcut);
  void UpdatePendingHotkeys();

  // Both lists this long or longer sort at once, on two threads.
  static constexpr int kSortApartFrom = 16384;

  IHotkeyWindow* hotkeyWindow_;
  TDataStringList autotextIndex_;
  TDataIntegerList shortcutIndex_;
  THotkeyFilter hotkeyFilter_;
  std::vector<TExShortcut> registered_;
  std::vector<TExShortcut> pendingHotkeys_;
  int updateCount_ = 0;
  bool autotextUnsorted_ = false;
  bool shortcutUnsorted_ = false;
};

}  // namespace qym
