#include "zip/dir_array.h"

#include <algorithm>

#include "base/wide_case.h"
#include "zip/za_exception.h"

namespace qym::zip {

void TZADirArray::CheckIndex(int32_t index, int code) const {
  if (index < 0 || index >= count_) throw EZAException(code);
}

void TZADirArray::Clear() {
  items_.clear();
  count_ = 0;
  nameList_.Clear();
}

void TZADirArray::SetCount(int32_t n) {
  if (n <= 0) {
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
    count_ = 0;
    // The name list follows the items, or later names would land out of
    // step with their entries.
    nameList_.Clear();
    return;
  }
  if (n > capacity_) {
    growBy_ = std::min(growBy_ * 2, maxGrowBy_);
    capacity_ = std::max(capacity_ + growBy_, n);
    items_.reserve(static_cast<size_t>(capacity_));
  }
  // Records past the count are not kept: one counted again starts fresh.
  items_.resize(static_cast<size_t>(n));
  count_ = n;
}

void TZADirArray::GetItem(int32_t index, TDirItem& out) const {
  CheckIndex(index, 2);
  out = items_[static_cast<size_t>(index)];
}

TDirItem& TZADirArray::ItemAt(int32_t index) {
  CheckIndex(index, 3);
  return items_[static_cast<size_t>(index)];
}

const TDirItem& TZADirArray::ItemAt(int32_t index) const {
  CheckIndex(index, 3);
  return items_[static_cast<size_t>(index)];
}

void TZADirArray::SetItem(int32_t index, const TDirItem& item) {
  CheckIndex(index, 1);
  TDirItem& stored = items_[static_cast<size_t>(index)];
  stored.ExtraFields.clear();
  const std::u16string key = WideLowerCase(item.Name);
  if (index < nameList_.Count())
    nameList_.Replace(index, key);
  else if (index == nameList_.Count())
    nameList_.Add(key);
  else
    throw EZAException(58);
  stored = item;
}

void TZADirArray::Delete(int32_t index) {
  CheckIndex(index, 4);
  const auto at = items_.begin() + index;
  if (at->OwnsSource) at->SourceStream.reset();
  at->ExtraFields.clear();
  // The name list stands in step with the items: the name at the item's
  // own position goes (a name two entries share must not take the other's).
  if (index < nameList_.Count()) nameList_.Delete(index);
  items_.erase(at);
  SetCount(count_ - 1);
}

bool TZADirArray::FindByName(std::u16string_view name, int32_t& index) {
  index = nameList_.IndexOf(WideLowerCase(name));
  return index >= 0;
}

void TZADirArray::Rename(int32_t index, std::u16string_view newName) {
  TDirItem& item = ItemAt(index);
  // By position, not by the old name: entries without a name, or with the
  // name of another, are kept as the archive has them.
  const std::u16string newKey = WideLowerCase(newName);
  if (index < nameList_.Count())
    nameList_.Replace(index, newKey);
  else if (index == nameList_.Count())
    nameList_.Add(newKey);
  else
    throw EZAException(59);
  item.Name.assign(newName);
}

void TZADirArray::Assign(const TZADirArray& other) {
  if (&other == this) return;
  Clear();
  SetCount(other.Count());
  TDirItem item;
  for (int32_t i = 0; i < other.Count(); ++i) {
    other.GetItem(i, item);
    SetItem(i, item);
  }
}

}  // namespace qym::zip
