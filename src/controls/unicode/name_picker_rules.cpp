/*
 * Keeps the picker's entries and converts between them and separated text. Adding, removing and
 * ticking by text all split it with Names and match keys without regard to case. Only SetChecked
 * marks the list as changed; loading and ticking by text leave that flag as it was.
 */
#include "controls/unicode/name_picker_rules.h"

#include <algorithm>

#include "base/char_class.h"
#include "base/wide_case.h"

namespace qym {

std::vector<std::u16string> TNamePickerList::Names(std::u16string_view text) const {
  std::vector<std::u16string> names;
  size_t start = 0;
  // `<=` lets a start at the very end through: "a|" split at "|" gives "a" and an empty piece,
  // which is dropped.
  while (start <= text.size()) {
    size_t end = text.find(separator_, start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view name = text.substr(start, end - start);
    while (!name.empty() && IsSpaceOrTab(name.front())) name.remove_prefix(1);
    while (!name.empty() && IsSpaceOrTab(name.back())) name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

bool TNamePickerList::Listed(std::u16string_view key) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const TPickerEntry& entry) { return WideSameText(entry.key, key); });
}

void TNamePickerList::LoadCandidates(const std::vector<std::pair<std::u16string, std::u16string>>& lines) {
  entries_.clear();
  for (const auto& [name, value] : lines) entries_.push_back({name, value, false});
}

void TNamePickerList::AddEntries(std::u16string_view text, bool clear) {
  if (clear) entries_.clear();
  // Each name is checked against the entries already appended, so "a,A" split at the comma adds
  // one entry.
  for (std::u16string& name : Names(text))
    if (!Listed(name)) entries_.push_back({name, name, false});
}

void TNamePickerList::RemoveEntries(std::u16string_view text) {
  const std::vector<std::u16string> names = Names(text);
  std::erase_if(entries_, [&](const TPickerEntry& entry) {
    return std::any_of(names.begin(), names.end(), [&](const std::u16string& n) { return WideSameText(n, entry.key); });
  });
}

void TNamePickerList::SetCheckedText(std::u16string_view text) {
  const std::vector<std::u16string> names = Names(text);
  // Sets every entry either way, so ticks not named in the text are removed.
  for (TPickerEntry& entry : entries_)
    entry.checked =
        std::any_of(names.begin(), names.end(), [&](const std::u16string& n) { return WideSameText(n, entry.key); });
}

std::u16string TNamePickerList::GetCheckedText() const {
  std::u16string text;
  for (const TPickerEntry& entry : entries_) {
    if (!entry.checked) continue;
    if (!text.empty()) text += separator_;
    text += entry.key;
  }
  return text;
}

void TNamePickerList::SetChecked(size_t index, bool checked) {
  // The picker passes in all its rows after a click; returning on an equal state lets only a real
  // difference count as a change.
  if (index >= entries_.size() || entries_[index].checked == checked) return;
  entries_[index].checked = checked;
  changed_ = true;
}

}  // namespace qym
