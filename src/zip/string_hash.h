// A string hash from keys to positions, and the string list that keeps one
// (by whole string, and by the name part before "=") to find strings fast.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/text_convert.h"

namespace qym::zip {

class TZAStringHash {
 public:
  explicit TZAStringHash(size_t bucketCount);
  virtual ~TZAStringHash() = default;

  // The key as 8-bit text in the system's ANSI page; from 0, for each byte
  // h = (h rotated left by 2) XOR byte.
  virtual uint32_t KeyHash(std::u16string_view key) const;

  // Puts a new item before the others of its bucket.
  void AddKey(std::u16string_view key, int32_t value);
  // The value of the most recently added item with this key; -1 when none.
  int32_t FindKey(std::u16string_view key) const;
  // Removes the most recently added item with this key.
  void RemoveKey(std::u16string_view key);
  // Removes the most recently added item with this key and value.
  void RemoveKey(std::u16string_view key, int32_t value);
  void ClearKeys();

  size_t BucketCount() const { return buckets_.size(); }

 private:
  struct Item {
    std::u16string key;
    int32_t value;
  };
  // Each bucket lists its items oldest first; searches run from the back.
  std::vector<Item>& BucketOf(std::u16string_view key) { return buckets_[KeyHash(key) % buckets_.size()]; }
  const std::vector<Item>& BucketOf(std::u16string_view key) const {
    return buckets_[KeyHash(key) % buckets_.size()];
  }

  std::vector<std::vector<Item>> buckets_;
};

// A list of UTF-16 strings that finds a string (IndexOf) or a name
// (IndexOfName, the part before the first "=") through hashes it keeps up
// to date or rebuilds when needed. Not case-sensitive unless asked: keys
// are then the lower-cased strings.
class TZAHashedStringList {
 public:
  explicit TZAHashedStringList(bool caseSensitive = false) : caseSensitive_(caseSensitive) {}

  int32_t Count() const { return static_cast<int32_t>(strings_.size()); }
  const std::u16string& operator[](int32_t index) const { return strings_.at(static_cast<size_t>(index)); }
  bool CaseSensitive() const { return caseSensitive_; }

  int32_t Add(std::u16string_view s);
  void Replace(int32_t position, std::u16string_view s);
  void Delete(int32_t position);
  void Clear();
  int32_t IndexOf(std::u16string_view s);
  int32_t IndexOfName(std::u16string_view name);

  // Buckets of the value index (0 when there is none), for tests.
  size_t ValueIndexBuckets() const { return valueIndex_ ? valueIndex_->BucketCount() : 0; }
  bool ValueIndexValid() const { return valueIndex_ && valueIndexValid_; }

 private:
  std::u16string KeyOf(std::u16string_view s) const;
  void MakeValueIndexCurrent();
  void MakeNameIndexCurrent();

  std::vector<std::u16string> strings_;
  std::unique_ptr<TZAStringHash> valueIndex_;
  std::unique_ptr<TZAStringHash> nameIndex_;
  bool valueIndexValid_ = false;
  bool nameIndexValid_ = false;
  bool caseSensitive_;
};

}  // namespace qym::zip
