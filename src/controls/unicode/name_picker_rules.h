// What the name picker holds: a list of entries, each a key (the name it
// stands for, say "winword.exe") and the text shown for it ("Microsoft
// Word"), with a tick. Callers hand names in and take them back as one
// text whose names stand between separators ("a.exe|b.exe"). Names are
// compared without regard to case, as program and account names are, and
// the text is split as UTF-16, so a name outside the system's code page
// passes through unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qym {

struct TPickerEntry {
  std::u16string key;
  std::u16string text;
  bool checked = false;
};

class TNamePickerList {
 public:
  char16_t Separator() const { return separator_; }
  void SetSeparator(char16_t separator) { separator_ = separator; }

  // Empties the list, then shows each line's value and keeps its name as
  // the entry's key.
  void LoadCandidates(const std::vector<std::pair<std::u16string, std::u16string>>& lines);
  // Appends every name of `text` not listed yet, shown by its name; with
  // `clear` the list is emptied first.
  void AddEntries(std::u16string_view text, bool clear);
  // Removes every entry whose key is a name of `text`.
  void RemoveEntries(std::u16string_view text);
  // Ticks exactly the entries whose key is a name of `text`.
  void SetCheckedText(std::u16string_view text);
  // The keys of the ticked entries in list order between separators;
  // empty when none is ticked.
  std::u16string GetCheckedText() const;

  // The user turns an entry's tick: the list counts as changed.
  void SetChecked(size_t index, bool checked);
  bool Changed() const { return changed_; }
  void ClearChanged() { changed_ = false; }

  const std::vector<TPickerEntry>& Entries() const { return entries_; }
  // The names of a text: split at the separator, blanks around a name
  // dropped, empty names left out, in text order.
  std::vector<std::u16string> Names(std::u16string_view text) const;

  // The rows the picker shows: one per entry, at most 15, one when empty.
  static int VisibleRows(size_t entries) { return entries == 0 ? 1 : entries > 15 ? 15 : int(entries); }

 private:
  bool Listed(std::u16string_view key) const;

  std::vector<TPickerEntry> entries_;
  char16_t separator_ = u',';
  bool changed_ = false;
};

}  // namespace qym
