/*
 * Keeps the list of learned words in step with the dictionary while words are blocked or cleared.
 * `Load` copies the words; the positions that `Find` returns and `Block` takes are indexes into
 * that copy. `Block` leads to `AddBlocked`, which records the entry, lets the dictionary delete
 * its matches and takes the same rows out of the copy, so `Load` has to run again after the
 * dictionary changes by another way.
 */
#include "app/rem_words_rules.h"

#include <algorithm>

#include "app/app_log.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"

namespace qym {

void TRemWordsModel::Load() { words_ = dictionary_.ListWords(); }

void TRemWordsModel::SetBlockedLines(std::u16string_view lines) {
  blocked_.clear();
  size_t start = 0;
  while (start <= lines.size()) {
    size_t end = lines.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = lines.size();
    // Empty lines leave no entry: "a", CR LF, CR LF, "b" gives just "a" and "b".
    if (end > start) blocked_.emplace_back(lines.substr(start, end - start));
    if (end < lines.size() && lines[end] == u'\r' && end + 1 < lines.size() && lines[end + 1] == u'\n') ++end;
    start = end + 1;
  }
}

std::u16string TRemWordsModel::BlockedLines() const {
  std::u16string lines;
  for (const std::u16string& entry : blocked_) {
    if (!lines.empty()) lines += u"\r\n";
    lines += entry;
  }
  return lines;
}

int32_t TRemWordsModel::Find(std::u16string_view text) const {
  if (text.empty()) return -1;
  const std::u16string wanted = WideLowerCase(text);
  for (size_t i = 0; i < words_.size(); ++i)
    if (WideLowerCase(words_[i].Text).starts_with(wanted)) return int32_t(i);
  return -1;
}

bool TRemWordsModel::BlockEnabled(std::u16string_view findText) const {
  return int32_t(findText.size()) >= MinBlockLength;
}

void TRemWordsModel::AddBlocked(const std::u16string& entry) {
  if (std::find(blocked_.begin(), blocked_.end(), entry) == blocked_.end()) blocked_.push_back(entry);
  const std::vector<int32_t> gone = dictionary_.DeleteBlocked(entry);
  // The indexes count the rows before the deletion, so erasing runs from the highest down: with 1
  // and 3, taking out 1 first would move row 3 to 2.
  for (auto at = gone.rbegin(); at != gone.rend(); ++at)
    if (*at >= 0 && size_t(*at) < words_.size()) words_.erase(words_.begin() + *at);
}

bool TRemWordsModel::Block(int32_t selected, std::u16string_view findText) {
  if (selected >= 0 && size_t(selected) < words_.size()) {
    // The entry is a string of its own, since `AddBlocked` erases the row it came from.
    const std::u16string entry = dictionary_.BlockedEntryOf(words_[size_t(selected)].Text);
    if (entry.empty()) return false;
    AddBlocked(entry);
    return true;
  }
  if (findText.empty()) return false;
  AddBlocked(std::u16string(findText));
  return true;
}

void TRemWordsModel::ClearDictionary() {
  dictionary_.ClearDictionary();
  words_.clear();
}

std::u16string TRemWordsModel::DictionaryCaption(const std::u16string& dictionary,
                                                 const std::u16string& countFormat) const {
  if (words_.empty()) return dictionary + u":";
  return dictionary + WideStringReplace(countFormat, u"%d", IntText(int64_t(words_.size())), 0);
}

}  // namespace qym
