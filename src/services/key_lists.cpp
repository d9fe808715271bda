#include "services/key_lists.h"

#include <algorithm>

#include "services/key_case.h"

namespace qym {

TStringData::TStringData(std::u16string key, void* data) : Data(data), Key(std::move(key)) {
  for (size_t i = 0; i < Key.size(); ++i) {
    if (KeyCharLower(Key[i]) != Key[i]) {
      lower_ = KeyLowerCase(Key);
      break;
    }
  }
}

int CompareStringData(const TStringData& a, const TStringData& b) {
  const int c = a.LowerKey().compare(b.LowerKey());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareIntegerData(const TIntegerData& a, const TIntegerData& b) {
  return a.Key < b.Key ? -1 : (a.Key > b.Key ? 1 : 0);
}

namespace {

template <class List, class Entry>
bool Listed(const std::vector<List>& list, Entry value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A look-up text lowered once; short texts (every autotext in practice)
// stay on the stack.
class TLowered {
 public:
  explicit TLowered(std::u16string_view text) {
    if (text.size() <= kInline) {
      for (size_t i = 0; i < text.size(); ++i) inline_[i] = KeyCharLower(text[i]);
      view_ = std::u16string_view(inline_, text.size());
    } else {
      heap_ = KeyLowerCase(text);
      view_ = heap_;
    }
  }
  operator std::u16string_view() const { return view_; }
  size_t size() const { return view_.size(); }

 private:
  static constexpr size_t kInline = 64;
  char16_t inline_[kInline];
  std::u16string heap_;
  std::u16string_view view_;
};

}  // namespace

// ---------------------------------------------------------------- strings

void TDataStringList::Delete(int index) {
  items_.erase(items_.begin() + index);
  if (index < sortedCount_) --sortedCount_;
}

bool TDataStringList::SortShortKeys() {
  // Every key of eight units or fewer, each below 0x100 (autotexts in Latin
  // letters): a key is one word of its units as bytes, first unit highest,
  // and its length. Words compare as the keys do, except that a key ending
  // in zero units ties with the shorter key; the length breaks the tie.
  struct TShortKeyed {
    uint64_t word;
    uint32_t index;
    uint32_t length;
  };
  const size_t count = items_.size();
  std::vector<TShortKeyed> keyed(count);
  for (size_t i = 0; i < count; ++i) {
    const std::u16string& key = items_[i]->LowerKey();
    const size_t n = key.size();
    if (n > 8) return false;
    uint64_t word = 0;
    char16_t any = 0;
    for (size_t k = 0; k < n; ++k) {
      any |= key[k];
      word |= uint64_t(uint8_t(key[k])) << (56 - 8 * k);
    }
    if (any >= 0x100) return false;
    keyed[i] = {word, uint32_t(i), uint32_t(n)};
  }
  std::sort(keyed.begin(), keyed.end(), [](const TShortKeyed& a, const TShortKeyed& b) {
    return a.word != b.word ? a.word < b.word : a.length < b.length;
  });
  std::vector<std::unique_ptr<TStringData>> sorted(count);
  for (size_t i = 0; i < count; ++i) sorted[i] = std::move(items_[keyed[i].index]);
  items_ = std::move(sorted);
  sortedCount_ = Count();
  return true;
}

void TDataStringList::Sort() {
  if (SortShortKeys()) return;
  // Sorted by the first eight units of each lowered key, held beside the
  // entry in two words, so nearly every comparison stays in this array
  // (autotexts are short); only equal prefixes compare the whole keys. A
  // whole index is sorted at the end of every load.
  struct TKeyed {
    uint64_t high;  // units 0-3
    uint64_t low;   // units 4-7
    uint32_t index;
    uint32_t length;  // of the key, at most UINT32_MAX
  };
  const size_t count = items_.size();
  std::vector<TKeyed> keyed(count);
  for (size_t i = 0; i < count; ++i) {
    const std::u16string& key = items_[i]->LowerKey();
    const size_t n = key.size();
    uint64_t high = 0, low = 0;
    for (size_t k = 0; k < 4; ++k) high = (high << 16) | (k < n ? key[k] : 0);
    for (size_t k = 4; k < 8; ++k) low = (low << 16) | (k < n ? key[k] : 0);
    keyed[i] = {high, low, uint32_t(i), uint32_t(std::min<size_t>(n, UINT32_MAX))};
  }
  std::sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // Two keys of at most eight units are their prefixes (padded with
    // zeros): the shorter is a prefix of the other and comes first.
    if (a.length <= 8 && b.length <= 8) return a.length < b.length;
    return items_[a.index]->LowerKey() < items_[b.index]->LowerKey();
  });
  std::vector<std::unique_ptr<TStringData>> sorted(count);
  for (size_t i = 0; i < count; ++i) sorted[i] = std::move(items_[keyed[i].index]);
  items_ = std::move(sorted);
  sortedCount_ = Count();
}

void TDataStringList::Clear() {
  items_.clear();
  sortedCount_ = 0;
  longestKey_ = 0;
}

void TDataStringList::InsertAt(int index, std::u16string key, void* data) {
  NoteKeyLength(key.size());
  items_.insert(items_.begin() + index, std::make_unique<TStringData>(std::move(key), data));
  if (index <= sortedCount_) ++sortedCount_;
}

void TDataStringList::Append(std::u16string key, void* data) {
  NoteKeyLength(key.size());
  items_.push_back(std::make_unique<TStringData>(std::move(key), data));
}

void TDataStringList::InsertSorted(std::u16string key, void* data) {
  NoteKeyLength(key.size());
  auto entry = std::make_unique<TStringData>(std::move(key), data);
  bool found = false;
  const int index = Bisect(0, sortedCount_ - 1, entry->LowerKey(), found);
  items_.insert(items_.begin() + index, std::move(entry));
  ++sortedCount_;
}

// Iterative form of the recursive bisection over lo..hi (closed) of the
// sorted part: an equal key answers its index with `found` set; otherwise
// the answer is the insertion place.
int TDataStringList::Bisect(int lo, int hi, std::u16string_view lowered, bool& found) const {
  if (lo < 0) return 0;
  if (hi > sortedCount_ - 1) hi = sortedCount_ - 1;
  while (lo <= hi) {
    const int mid = int((unsigned(lo) + unsigned(hi)) / 2);
    const int c = std::u16string_view(items_[size_t(mid)]->LowerKey()).compare(lowered);
    if (c > 0) {
      hi = mid - 1;
    } else if (c < 0) {
      lo = mid + 1;
    } else {
      found = true;
      return mid;
    }
  }
  return lo;
}

int TDataStringList::IndexOfKey(int lo, int hi, std::u16string_view key) const {
  if (lo < 0 || hi < lo) return -1;
  const TLowered lowered(key);
  bool found = false;
  const int index = Bisect(lo, hi, lowered, found);
  return found ? index : -1;
}

int TDataStringList::FindInsertIndex(int lo, int hi, bool& found, std::u16string_view key) const {
  if (lo < 0 || lo > Count()) return 0;
  const TLowered lowered(key);
  return Bisect(lo, hi, lowered, found);
}

bool TDataStringList::Remove(std::u16string_view key, const void* data) {
  const TLowered lowered(key);
  // The tail appended during an update first: it is not in order.
  for (int i = sortedCount_; i < Count(); ++i) {
    if (items_[size_t(i)]->Data == data && SameLowered(i, lowered)) {
      Delete(i);
      return true;
    }
  }
  bool found = false;
  const int index = Bisect(0, sortedCount_ - 1, lowered, found);
  if (!found) return false;
  if (items_[size_t(index)]->Data == data) {
    Delete(index);
    return true;
  }
  for (int i = index - 1; i >= 0 && SameLowered(i, lowered); --i) {
    if (items_[size_t(i)]->Data == data) {
      Delete(i);
      return true;
    }
  }
  for (int i = index + 1; i < sortedCount_ && SameLowered(i, lowered); ++i) {
    if (items_[size_t(i)]->Data == data) {
      Delete(i);
      return true;
    }
  }
  return false;
}

void TDataStringList::CollectEqual(std::u16string_view key,
                                   std::vector<const TStringData*>& list) const {
  const TLowered lowered(key);
  bool found = false;
  const int index = Bisect(0, sortedCount_ - 1, lowered, found);
  if (!found) return;
  auto add = [&](int i) {
    const TStringData* entry = items_[size_t(i)].get();
    if (!Listed(list, entry)) list.push_back(entry);
  };
  add(index);
  for (int i = index - 1; i >= 0 && SameLowered(i, lowered); --i) add(i);
  for (int i = index + 1; i < sortedCount_ && SameLowered(i, lowered); ++i) add(i);
}

void TDataStringList::CollectPrefixed(std::u16string_view text,
                                      std::vector<const TStringData*>& list,
                                      int minExtra) const {
  const TLowered lowered(text);
  const size_t len = lowered.size();
  bool found = false;
  const int index = Bisect(0, sortedCount_ - 1, lowered, found);
  if (index >= sortedCount_) return;
  auto add = [&](int i) {
    const TStringData* entry = items_[size_t(i)].get();
    if (!Listed(list, entry)) list.push_back(entry);
  };
  int next = index;
  if (found) {
    add(index);
    for (int i = index - 1; i >= 0 && SameLowered(i, lowered); --i) add(i);
    next = index + 1;
  }
  // Keys that continue the text stand right behind its place in the order.
  for (int i = next; i < sortedCount_; ++i) {
    const std::u16string_view key = items_[size_t(i)]->LowerKey();
    if (key.size() < len || key.substr(0, len) != std::u16string_view(lowered)) break;
    const size_t extra = key.size() - len;
    if (extra == 0 || extra >= size_t(minExtra < 0 ? 0 : minExtra)) add(i);
  }
}

void TDataStringList::CollectData(std::u16string_view key, std::vector<void*>& list) const {
  const TLowered lowered(key);
  bool found = false;
  const int index = Bisect(0, sortedCount_ - 1, lowered, found);
  if (!found) return;
  auto add = [&](int i) {
    void* data = items_[size_t(i)]->Data;
    if (!Listed(list, data)) list.push_back(data);
  };
  add(index);
  for (int i = index - 1; i >= 0 && SameLowered(i, lowered); --i) add(i);
  for (int i = index + 1; i < sortedCount_ && SameLowered(i, lowered); ++i) add(i);
}

void TDataStringList::GetKeys(std::vector<std::u16string>& strings) const {
  const std::u16string* last = nullptr;
  for (const auto& entry : items_) {
    if (last && *last == entry->Key) continue;
    strings.push_back(entry->Key);
    last = &entry->Key;
  }
}

// --------------------------------------------------------------- integers

void TDataIntegerList::Delete(int index) {
  items_.erase(items_.begin() + index);
  if (index < sortedCount_) --sortedCount_;
}

void TDataIntegerList::Sort() {
  std::sort(items_.begin(), items_.end(),
            [](const TIntegerData& a, const TIntegerData& b) { return a.Key < b.Key; });
  sortedCount_ = Count();
}

void TDataIntegerList::Clear() {
  items_.clear();
  sortedCount_ = 0;
}

void TDataIntegerList::Append(int32_t key, void* data) { items_.push_back({data, key}); }

void TDataIntegerList::InsertSorted(int32_t key, void* data) {
  const int index = FindInsertIndex(0, sortedCount_ - 1, key);
  items_.insert(items_.begin() + index, TIntegerData{data, key});
  ++sortedCount_;
}

int TDataIntegerList::IndexOfKey(int lo, int hi, int32_t key) const {
  if (lo < 0 || hi < lo) return -1;
  if (hi > sortedCount_ - 1) hi = sortedCount_ - 1;
  while (lo <= hi) {
    const int mid = int((unsigned(lo) + unsigned(hi)) / 2);
    const int32_t k = items_[size_t(mid)].Key;
    if (k > key) {
      hi = mid - 1;
    } else if (k < key) {
      lo = mid + 1;
    } else {
      return mid;
    }
  }
  return -1;
}

int TDataIntegerList::FindInsertIndex(int lo, int hi, int32_t key) const {
  if (lo < 0 || lo > Count()) return 0;
  if (hi > sortedCount_ - 1) hi = sortedCount_ - 1;
  while (lo <= hi) {
    const int mid = int((unsigned(lo) + unsigned(hi)) / 2);
    const int32_t k = items_[size_t(mid)].Key;
    if (k > key) {
      hi = mid - 1;
    } else if (k < key) {
      lo = mid + 1;
    } else {
      return mid;
    }
  }
  return lo;
}

bool TDataIntegerList::Remove(int32_t key, const void* data) {
  for (int i = sortedCount_; i < Count(); ++i) {
    if (items_[size_t(i)].Key == key && items_[size_t(i)].Data == data) {
      Delete(i);
      return true;
    }
  }
  const int index = IndexOfKey(0, sortedCount_ - 1, key);
  if (index < 0) return false;
  if (items_[size_t(index)].Data == data) {
    Delete(index);
    return true;
  }
  for (int i = index - 1; i >= 0 && items_[size_t(i)].Key == key; --i) {
    if (items_[size_t(i)].Data == data) {
      Delete(i);
      return true;
    }
  }
  for (int i = index + 1; i < sortedCount_ && items_[size_t(i)].Key == key; ++i) {
    if (items_[size_t(i)].Data == data) {
      Delete(i);
      return true;
    }
  }
  return false;
}

bool TDataIntegerList::Contains(int32_t key) const {
  if (IndexOfKey(0, sortedCount_ - 1, key) >= 0) return true;
  for (int i = sortedCount_; i < Count(); ++i)
    if (items_[size_t(i)].Key == key) return true;
  return false;
}

void* TDataIntegerList::GetData(int32_t key) const {
  const int index = IndexOfKey(0, sortedCount_ - 1, key);
  return index < 0 ? nullptr : items_[size_t(index)].Data;
}

void TDataIntegerList::CollectData(int32_t key, std::vector<void*>& list) const {
  const int index = IndexOfKey(0, sortedCount_ - 1, key);
  if (index < 0) return;
  list.push_back(items_[size_t(index)].Data);
  for (int i = index - 1; i >= 0 && items_[size_t(i)].Key == key; --i)
    list.push_back(items_[size_t(i)].Data);
  for (int i = index + 1; i < sortedCount_ && items_[size_t(i)].Key == key; ++i)
    list.push_back(items_[size_t(i)].Data);
}

}  // namespace qym
