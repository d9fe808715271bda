// The entries of an open archive, with a list of their lower-cased names
// kept at the same positions so a name finds its entry directly. The
// capacity is room reserved in steps; records are made only as the count
// reaches them, so that opening an archive of a few entries makes a few
// records, not the whole step.
#pragma once

#include <cstdint>
#include <vector>

#include "zip/dir_item.h"
#include "zip/string_hash.h"

namespace qym::zip {

class TZADirArray {
 public:
  TZADirArray() = default;
  ~TZADirArray() { Clear(); }
  TZADirArray(const TZADirArray&) = delete;
  TZADirArray& operator=(const TZADirArray&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t GrowBy() const { return growBy_; }
  const TZAHashedStringList& NameList() const { return nameList_; }

  // Empties the entries and the name list; the capacity stays.
  void Clear();
  // Growing past the capacity doubles GrowBy (up to 10000) and reserves
  // the larger of capacity + GrowBy and n; 0 releases everything.
  void SetCount(int32_t n);
  // Code 2 outside 0 to Count - 1.
  void GetItem(int32_t index, TDirItem& out) const;
  // Code 3 outside the range.
  TDirItem& ItemAt(int32_t index);
  const TDirItem& ItemAt(int32_t index) const;
  // Code 1 outside the range; code 58 when the name list is out of step.
  void SetItem(int32_t index, const TDirItem& item);
  // Code 4 outside the range.
  void Delete(int32_t index);
  // Looks the lower-cased name up; index -1 and false when absent.
  bool FindByName(std::u16string_view name, int32_t& index);
  // Renames by position, so empty and shared names are kept; code 59 when
  // the name list lags more than one place behind the items.
  void Rename(int32_t index, std::u16string_view newName);
  void Assign(const TZADirArray& other);

 private:
  void CheckIndex(int32_t index, int code) const;

  std::vector<TDirItem> items_;  // Count() records, room for Capacity()
  TZAHashedStringList nameList_{false};
  int32_t growBy_ = 500;
  int32_t maxGrowBy_ = 10000;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};

}  // namespace qym::zip
