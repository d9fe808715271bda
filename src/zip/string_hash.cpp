/*
 * Finds strings in a list without scanning it, through chained hash tables from a key to its
 * position. The list changes its value index in place on Add and Replace while that index is
 * valid, marks it stale on Delete because later positions shift, and rebuilds it at the next
 * look-up. The name index is simply marked stale by each change. Both tables search from the
 * newest item back, so among equal keys the last one added wins.
 */
#include "zip/string_hash.h"

#include <algorithm>

#include "base/wide_case.h"
#include "zip/crypto_bytes.h"
#include "zip/za_platform_text.h"

namespace qym::zip {

// At least one bucket, since the bucket is chosen by a remainder and zero buckets would divide by
// zero.
TZAStringHash::TZAStringHash(size_t bucketCount) : buckets_(std::max<size_t>(bucketCount, 1)) {}

// "ab" gives 0x61, then 0x184 XOR 0x62 = 0x1E6, which is bucket 486 of 1000. Characters the ANSI
// page lacks may hash alike; that costs only time, because searches compare the whole UTF-16 key.
uint32_t TZAStringHash::KeyHash(std::u16string_view key) const {
  uint32_t h = 0;
  const bool ascii = std::all_of(key.begin(), key.end(), [](char16_t c) { return c < 0x80; });
  if (ascii) {
    for (char16_t c : key) h = RotateLeft32(h, 2) ^ static_cast<uint8_t>(c);
  } else {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of h.
    for (char c : WideToAnsi(key)) h = RotateLeft32(h, 2) ^ static_cast<uint8_t>(c);
  }
  return h;
}

void TZAStringHash::AddKey(std::u16string_view key, int32_t value) {
  BucketOf(key).push_back(Item{std::u16string(key), value});
}

int32_t TZAStringHash::FindKey(std::u16string_view key) const {
  const auto& bucket = BucketOf(key);
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
    if (it->key == key) return it->value;
  return -1;
}

void TZAStringHash::RemoveKey(std::u16string_view key) {
  auto& bucket = BucketOf(key);
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
    if (it->key == key) {
      // A reverse iterator's base() lies one past its item, so the next one's base() is the item
      // itself. The erase invalidates the iterators, hence the immediate return.
      bucket.erase(std::next(it).base());
      return;
    }
  }
}

void TZAStringHash::RemoveKey(std::u16string_view key, int32_t value) {
  auto& bucket = BucketOf(key);
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
    if (it->key == key && it->value == value) {
      bucket.erase(std::next(it).base());
      return;
    }
  }
}

void TZAStringHash::ClearKeys() {
  for (auto& bucket : buckets_) bucket.clear();
}

std::u16string TZAHashedStringList::KeyOf(std::u16string_view s) const {
  return caseSensitive_ ? std::u16string(s) : WideLowerCase(s);
}

int32_t TZAHashedStringList::Add(std::u16string_view s) {
  const auto position = static_cast<int32_t>(strings_.size());
  strings_.emplace_back(s);
  nameIndexValid_ = false;
  if (valueIndex_ && valueIndexValid_) {
    valueIndex_->AddKey(KeyOf(s), position);
    // With 1000 buckets the 5001st string drops the index; the next look-up then makes 5001
    // buckets.
    if (strings_.size() > 5 * valueIndex_->BucketCount()) {
      // Too full: dropped, and rebuilt larger at the next look-up.
      valueIndex_.reset();
      valueIndexValid_ = false;
    }
  }
  return position;
}

void TZAHashedStringList::Replace(int32_t position, std::u16string_view s) {
  std::u16string& slot = strings_.at(static_cast<size_t>(position));
  if (valueIndex_ && valueIndexValid_) {
    // The item of this very position goes: with equal strings elsewhere in
    // the list, removing just the newest item of the key would leave the
    // key pointing here.
    valueIndex_->RemoveKey(KeyOf(slot), position);
    valueIndex_->AddKey(KeyOf(s), position);
  }
  slot.assign(s);
  nameIndexValid_ = false;
}

void TZAHashedStringList::Delete(int32_t position) {
  strings_.erase(strings_.begin() + position);
  valueIndexValid_ = false;
  nameIndexValid_ = false;
}

void TZAHashedStringList::Clear() {
  strings_.clear();
  // An emptied index matches the emptied list, so a valid one stays valid.
  if (valueIndex_) valueIndex_->ClearKeys();
  nameIndexValid_ = false;
}

void TZAHashedStringList::MakeValueIndexCurrent() {
  bool created = false;
  if (!valueIndex_) {
    valueIndex_ = std::make_unique<TZAStringHash>(std::max<size_t>(strings_.size(), 1000));
    created = true;
  }
  if (!valueIndexValid_ || created) {
    valueIndex_->ClearKeys();
    for (size_t i = 0; i < strings_.size(); ++i) valueIndex_->AddKey(KeyOf(strings_[i]), static_cast<int32_t>(i));
  }
  valueIndexValid_ = true;
}

void TZAHashedStringList::MakeNameIndexCurrent() {
  if (nameIndex_ && nameIndexValid_) return;
  if (!nameIndex_)
    nameIndex_ = std::make_unique<TZAStringHash>(256);
  else
    nameIndex_->ClearKeys();
  for (size_t i = 0; i < strings_.size(); ++i) {
    // "a=1" is indexed under "a" and "=x" under the empty name; strings without "=" cannot be
    // found by name.
    const size_t eq = strings_[i].find(u'=');
    if (eq != std::u16string::npos)
      nameIndex_->AddKey(KeyOf(std::u16string_view(strings_[i]).substr(0, eq)), static_cast<int32_t>(i));
  }
  nameIndexValid_ = true;
}

int32_t TZAHashedStringList::IndexOf(std::u16string_view s) {
  MakeValueIndexCurrent();
  return valueIndex_->FindKey(KeyOf(s));
}

int32_t TZAHashedStringList::IndexOfName(std::u16string_view name) {
  MakeNameIndexCurrent();
  return nameIndex_->FindKey(KeyOf(name));
}

}  // namespace qym::zip
