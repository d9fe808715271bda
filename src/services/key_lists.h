// Sorted key lists: the indexes the main phrase file keeps over its items,
// from each autotext alternative to the items that carry it and from each
// hotkey value to the items that carry it. Both are sorted lists of small
// entries searched by bisection; several entries may share a key.
//
// The lists keep a sorted part at the front and, during an update, an
// unsorted tail of appended entries. Look-ups search the sorted part only
// (entries appended during an update become findable once `Sort` ran);
// removal also searches the tail, so no entry ever keeps a removed item.
// Text keys are lowered once when an entry is made; sorting, bisection and
// the neighbour walks all compare the lowered keys unit by unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/block_pool.h"

namespace qym {

// An entry of `TDataStringList`: the indexed object (not owned) and the key
// in the letter case in which it was registered.
struct TStringData {
  void* Data = nullptr;
  std::u16string Key;

  // The key lowered; the same text as `Key` when lowering changes nothing.
  std::u16string_view LowerKey() const {
    return {lower_ ? lower_.get() : Key.data(), Key.size()};
  }

  TStringData(std::u16string_view key, void* data);

  // The lowered key's units when eight of them may be read there at once
  // (those past the key's end have no meaning), else none: the key's own
  // buffer always holds its capacity and a terminating zero.
  const char16_t* EightUnitsAt() const { return !lower_ && Key.capacity() >= 7 ? Key.data() : nullptr; }

 private:
  // The lowered units when they differ from Key's (lowering keeps the
  // length), none otherwise: an entry stays small.
  std::unique_ptr<char16_t[]> lower_;
};

// An entry of `TDataIntegerList`.
struct TIntegerData {
  void* Data = nullptr;
  int32_t Key = 0;
};

// Order of `TDataStringList`: the lowered keys unit by unit (a key that is a
// prefix of the other comes first); 1, -1 or 0.
int CompareStringData(const TStringData& a, const TStringData& b);
// Order of `TDataIntegerList`: the sign of the difference of the keys.
int CompareIntegerData(const TIntegerData& a, const TIntegerData& b);

class TDataStringList {
 public:
  TDataStringList() = default;
  TDataStringList(const TDataStringList&) = delete;
  TDataStringList& operator=(const TDataStringList&) = delete;
  TDataStringList(TDataStringList&& other) noexcept;
  TDataStringList& operator=(TDataStringList&& other) noexcept;
  ~TDataStringList();

  int Count() const { return int(items_.size()); }
  // Entries at the front that are in order.
  int SortedCount() const { return sortedCount_; }
  bool IsSorted() const { return sortedCount_ == Count(); }
  // No key is longer than this: the longest key ever added since the last
  // Clear (it may stay high after removals).
  size_t LongestKey() const { return longestKey_; }
  const TStringData& Item(int index) const { return *items_[size_t(index)]; }

  void Delete(int index);
  // Sorts every entry; afterwards the whole list is in order. Entries with
  // equal keys keep their order.
  void Sort();
  void Clear();

  // A new entry at `index`; the caller keeps the order (an index inside the
  // sorted part must be the entry's place in it).
  void InsertAt(int index, std::u16string_view key, void* data);
  // Appends without regard to order (during an update).
  void Append(std::u16string_view key, void* data);
  // Inserts at the entry's place in the sorted part.
  void InsertSorted(std::u16string_view key, void* data);

  // Bisection over the closed range lo..hi of the sorted part: the index of
  // an entry whose key equals `key` without regard to case, or -1.
  int IndexOfKey(int lo, int hi, std::u16string_view key) const;
  // Bisection for the insertion place of `key`: sets `found` when it meets
  // an equal key (never clears it) and answers that entry's index.
  int FindInsertIndex(int lo, int hi, bool& found, std::u16string_view key) const;

  // Removes the one entry with this key and this data; true when removed.
  bool Remove(std::u16string_view key, const void* data);

  // Adds the entries (not their data) whose key equals `key`, each once.
  void CollectEqual(std::u16string_view key, std::vector<const TStringData*>& list) const;
  // Adds the entries whose key equals `text` and those whose key continues
  // `text` by at least `minExtra` characters, each once.
  void CollectPrefixed(std::u16string_view text, std::vector<const TStringData*>& list,
                       int minExtra) const;
  // Adds the data of the entries whose key equals `key`; data already in
  // the list is skipped and the walk goes on.
  void CollectData(std::u16string_view key, std::vector<void*>& list) const;
  // Appends each key that differs (with case) from the key appended last.
  void GetKeys(std::vector<std::u16string>& strings) const;

 private:
  int Bisect(int lo, int hi, std::u16string_view lowered, bool& found) const;
  bool SameLowered(int index, std::u16string_view lowered) const {
    return items_[size_t(index)]->LowerKey() == lowered;
  }

  void NoteKeyLength(size_t length) {
    if (length > longestKey_) longestKey_ = length;
  }

  // Puts a new entry at `index` of the vector (appends at Count()).
  TStringData* Place(size_t index, std::u16string_view key, void* data);
  void DestroyEntries() noexcept;

  // The entries, made in the list's own pool: one allocation serves many
  // entries, and entries added one after another lie together in memory.
  std::vector<TStringData*> items_;
  TObjectPool<TStringData> pool_;
  int sortedCount_ = 0;
  size_t longestKey_ = 0;
};

class TDataIntegerList {
 public:
  int Count() const { return int(items_.size()); }
  int SortedCount() const { return sortedCount_; }
  bool IsSorted() const { return sortedCount_ == Count(); }
  const TIntegerData& Item(int index) const { return items_[size_t(index)]; }

  void Delete(int index);
  // Sorts every entry, keys ascending; entries with equal keys keep their
  // order.
  void Sort();
  void Clear();

  void Append(int32_t key, void* data);
  void InsertSorted(int32_t key, void* data);
  int IndexOfKey(int lo, int hi, int32_t key) const;
  int FindInsertIndex(int lo, int hi, int32_t key) const;
  bool Remove(int32_t key, const void* data);
  // True when an entry with this key exists, in the sorted part or the tail.
  bool Contains(int32_t key) const;

  // The data of an entry with this key, or none.
  void* GetData(int32_t key) const;
  // Adds the data of every entry with this key; an object registered twice
  // comes twice.
  void CollectData(int32_t key, std::vector<void*>& list) const;

 private:
  int Bisect(int lo, int hi, int32_t key, bool& found) const;
  std::vector<TIntegerData> items_;
  int sortedCount_ = 0;
};

}  // namespace qym
