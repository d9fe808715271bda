#include "services/key_lists.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "services/key_case.h"

namespace qym {

TStringData::TStringData(std::u16string_view key, void* data) : Data(data), Key(key) {
  for (size_t i = 0; i < key.size(); ++i) {
    if (KeyCharLower(key[i]) != key[i]) {
      lower_ = std::make_unique_for_overwrite<char16_t[]>(key.size());
      for (size_t k = 0; k < key.size(); ++k) lower_[k] = KeyCharLower(key[k]);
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

// ------------------------------------------------------------ the sorting
//
// Both lists sort with a stable least-significant-digit radix sort: entries
// with equal keys keep their order. A digit is a field of up to 11 bits of
// the key that begins at a bit in which the keys differ. The callers note
// which bits vary while they gather the keys; bits on which all entries
// agree (the high bits of small integers, the first letter that many
// autotexts share, the padding of short keys, the bits that all letters
// share) are neither counted nor passed over, so a key of a few letters
// takes a pass less than one digit per letter. Counting a constant digit
// would also be slow: every entry would add to the same counter, each
// addition waiting for the one before.

// One pass's digit: `width` bits from bit `low` of the key (bit 0 the least
// significant of its last word); never across two words.
struct TDigitField {
  uint32_t low = 0;
  uint32_t width = 0;
  uint64_t Mask() const { return (uint64_t(1) << width) - 1; }
};

// At most one field per varying bit of a key of two words.
struct TDigitFields {
  TDigitField field[128];
  size_t count = 0;
};

// Lists this long or longer take digits of up to 11 bits (2,048 counters);
// shorter ones digits of up to 8, which costs them less to sum up.
constexpr size_t kWideDigitsFrom = 4096;
constexpr uint32_t kMaxDigitBits = 11;

// The fields, least significant first, that cover every bit in which
// `andAll` (every key and-ed) and `orAll` (every key or-ed) differ, for a
// key of `words` words (`andAll[0]` the most significant).
TDigitFields DigitFieldsOf(const uint64_t* andAll, const uint64_t* orAll, size_t words, size_t count) {
  const uint32_t maxBits = count >= kWideDigitsFrom ? kMaxDigitBits : 8;
  TDigitFields fields;
  for (size_t w = 0; w < words; ++w) {
    uint64_t differ = andAll[words - 1 - w] ^ orAll[words - 1 - w];
    while (differ) {
      const uint32_t low = uint32_t(std::countr_zero(differ));
      const uint32_t width = std::min<uint32_t>(maxBits, 64 - low);
      fields.field[fields.count++] = {uint32_t(64 * w) + low, width};
      differ = width + low >= 64 ? 0 : differ & ~((uint64_t(2) << (low + width - 1)) - 1);
    }
  }
  return fields;
}

// Uninitialised room for `count` records; the sort constructs each record
// it moves in.
template <class Record>
class TScratch {
 public:
  static_assert(std::is_trivially_copyable_v<Record> && std::is_trivially_destructible_v<Record>);
  explicit TScratch(size_t count) : count_(count), records_(std::allocator<Record>().allocate(count)) {}
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  ~TScratch() { std::allocator<Record>().deallocate(records_, count_); }
  Record* get() const { return records_; }

 private:
  size_t count_;
  Record* records_;
};

// Sorts `count` records by the digit `fields` (`digitOf(record, field)`
// answers a record's digit), moving them between `records` and `scratch`;
// answers the one that holds the result. Each pass counts the digit of the
// next pass as it moves the records.
template <class Record, class DigitOf>
Record* RadixSort(Record* records, Record* scratch, size_t count, const TDigitFields& fields,
                  DigitOf digitOf) {
  const size_t passes = fields.count;
  if (count < 2 || passes == 0) return records;
  constexpr size_t kSlots = size_t(1) << kMaxDigitBits;
  uint32_t counts[2][kSlots];
  const size_t firstSlots = size_t(1) << fields.field[0].width;
  std::memset(counts[0], 0, firstSlots * sizeof(uint32_t));
  for (size_t i = 0; i < count; ++i) ++counts[0][digitOf(records[i], fields.field[0])];
  Record* from = records;
  Record* to = scratch;
  for (size_t p = 0; p < passes; ++p) {
    uint32_t* slots = counts[p & 1];
    const TDigitField field = fields.field[p];
    uint32_t sum = 0;
    for (size_t b = 0, n = size_t(1) << field.width; b < n; ++b) {
      const uint32_t k = slots[b];
      slots[b] = sum;
      sum += k;
    }
    if (p + 1 < passes) {
      uint32_t* next = counts[(p + 1) & 1];
      const TDigitField nextField = fields.field[p + 1];
      std::memset(next, 0, (size_t(1) << nextField.width) * sizeof(uint32_t));
      for (size_t i = 0; i < count; ++i) {
        const Record& record = from[i];
        ++next[digitOf(record, nextField)];
        std::construct_at(to + slots[digitOf(record, field)]++, record);
      }
    } else {
      for (size_t i = 0; i < count; ++i) std::construct_at(to + slots[digitOf(from[i], field)]++, from[i]);
    }
    std::swap(from, to);
  }
  return from;
}

// An entry of the text list with the first units of its lowered key packed
// into words, first unit highest and missing units zero: one word holds
// eight units below 0x100, two words hold eight units of any value. The
// words order entries as their keys do, except that keys equal in these
// units (the same key, keys that go on beyond them, or keys that differ
// only by trailing zero units) tie.
template <size_t Words>
struct TKeyedEntry {
  uint64_t word[Words];
  TStringData* entry;

  bool SamePrefix(const TKeyedEntry& other) const {
    for (size_t w = 0; w < Words; ++w)
      if (word[w] != other.word[w]) return false;
    return true;
  }
  bool PrefixBefore(const TKeyedEntry& other) const {
    for (size_t w = 0; w < Words; ++w)
      if (word[w] != other.word[w]) return word[w] < other.word[w];
    return false;
  }
  static size_t Digit(const TKeyedEntry& e, TDigitField field) {
    return size_t((e.word[Words - 1 - field.low / 64] >> (field.low % 64)) & field.Mask());
  }
};

// Four units below 0x100 (16 bits each, the first in the low bits) as four
// bytes in the same order.
constexpr uint64_t NarrowUnits(uint64_t units) {
  return (units & 0xFFu) | ((units >> 8) & 0xFF00u) | ((units >> 16) & 0xFF0000u) | ((units >> 24) & 0xFF000000u);
}

// Four units (16 bits each) in the opposite order.
constexpr uint64_t ReverseUnits(uint64_t units) {
  const uint64_t bytes = __builtin_bswap64(units);
  return ((bytes >> 8) & 0x00FF00FF00FF00FFu) | ((bytes & 0x00FF00FF00FF00FFu) << 8);
}

// The first eight units of the entry's lowered key read at once, units past
// its end zero; false when its buffer may not hold eight (the loop then
// reads them one by one).
[[gnu::always_inline]] inline bool ReadFirstUnits(const TStringData& entry, uint64_t& first, uint64_t& second) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    const char16_t* units = entry.EightUnitsAt();
    if (!units) return false;
    std::memcpy(&first, units, 8);
    std::memcpy(&second, units + 4, 8);
    const size_t n = entry.Key.size();
    if (n < 4) {
      first &= (uint64_t(1) << (16 * n)) - 1;
      second = 0;
    } else if (n < 8) {
      second &= (uint64_t(1) << (16 * (n - 4))) - 1;
    }
    return true;
  }
}

// Packs the entry's key; false when it does not fit. `tied` is set for a
// key whose ties need its whole text: longer than the packed units, or
// ending in a zero unit.
template <size_t Words>
bool PackKey(TStringData* entry, TKeyedEntry<Words>& keyed, bool& tied) {
  const std::u16string_view key = entry->LowerKey();
  const size_t n = key.size();
  keyed.entry = entry;
  uint64_t first, second;  // units 0..3 and 4..7, each unit 0 in the low bits
  if (ReadFirstUnits(*entry, first, second)) {
    if constexpr (Words == 1) {
      if (n > 8 || ((first | second) & 0xFF00FF00FF00FF00u) != 0) return false;
      keyed.word[0] = __builtin_bswap64((NarrowUnits(second) << 32) | NarrowUnits(first));
    } else {
      keyed.word[0] = ReverseUnits(first);
      keyed.word[1] = ReverseUnits(second);
      if (n > 8) tied = true;
    }
  } else if constexpr (Words == 1) {
    if (n > 8) return false;
    uint64_t word = 0;
    char16_t any = 0;
    for (size_t k = 0; k < n; ++k) {
      any |= key[k];
      word |= uint64_t(uint8_t(key[k])) << (56 - 8 * k);
    }
    if (any >= 0x100) return false;
    keyed.word[0] = word;
  } else {
    static_assert(Words == 2);
    uint64_t high = 0, low = 0;
    for (size_t k = 0; k < 4; ++k) high = (high << 16) | (k < n ? key[k] : 0);
    for (size_t k = 4; k < 8; ++k) low = (low << 16) | (k < n ? key[k] : 0);
    keyed.word[0] = high;
    keyed.word[1] = low;
    if (n > 8) tied = true;
  }
  if (n > 0 && key[n - 1] == 0) tied = true;
  return true;
}

bool KeyBefore(const TStringData* a, const TStringData* b) { return a->LowerKey() < b->LowerKey(); }

// Sorts the entries by their keys, keeping the order of equal keys; false
// (and nothing changed) when a key does not fit `Words` words.
template <size_t Words>
bool SortEntries(std::vector<TStringData*>& items) {
  using Keyed = TKeyedEntry<Words>;
  const size_t count = items.size();
  if (count < 2) return true;
  // The records and the radix sort's second buffer.
  TScratch<Keyed> buffer(2 * count);
  Keyed* keyed = buffer.get();
  bool tied = false;
  bool inOrder = true;  // a list sorted already is left as it is
  uint64_t andAll[Words], orAll[Words];
  for (size_t w = 0; w < Words; ++w) {
    andAll[w] = ~uint64_t(0);
    orAll[w] = 0;
  }
  for (size_t i = 0; i < count; ++i) {
    // Entries may lie apart in memory: each is asked for a few ahead.
    if (i + 8 < count) __builtin_prefetch(items[i + 8]);
    if (!PackKey(items[i], *::new (keyed + i) Keyed, tied)) return false;
    for (size_t w = 0; w < Words; ++w) {
      andAll[w] &= keyed[i].word[w];
      orAll[w] |= keyed[i].word[w];
    }
    if (inOrder && i > 0) {
      const Keyed& before = keyed[i - 1];
      inOrder = before.PrefixBefore(keyed[i]) ||
                (before.SamePrefix(keyed[i]) && !KeyBefore(keyed[i].entry, before.entry));
    }
  }
  if (inOrder) return true;
  Keyed* sorted = RadixSort(keyed, keyed + count, count, DigitFieldsOf(andAll, orAll, Words, count),
                            [](const Keyed& e, TDigitField field) { return Keyed::Digit(e, field); });
  if (tied) {
    // Runs of equal packed units: their whole keys decide.
    auto wholeKeyBefore = [](const Keyed& a, const Keyed& b) { return KeyBefore(a.entry, b.entry); };
    for (size_t i = 0; i < count;) {
      size_t j = i + 1;
      while (j < count && sorted[j].SamePrefix(sorted[i])) ++j;
      if (j - i > 1 && !std::is_sorted(sorted + i, sorted + j, wholeKeyBefore))
        std::stable_sort(sorted + i, sorted + j, wholeKeyBefore);
      i = j;
    }
  }
  // The same entries in their new order, written over the old.
  for (size_t i = 0; i < count; ++i) items[i] = sorted[i].entry;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- strings

TDataStringList::TDataStringList(TDataStringList&& other) noexcept
    : items_(std::move(other.items_)),
      pool_(std::move(other.pool_)),
      sortedCount_(std::exchange(other.sortedCount_, 0)),
      longestKey_(std::exchange(other.longestKey_, 0)) {
  other.items_.clear();
}

TDataStringList& TDataStringList::operator=(TDataStringList&& other) noexcept {
  if (this != &other) {
    DestroyEntries();
    items_ = std::move(other.items_);
    other.items_.clear();
    pool_ = std::move(other.pool_);
    sortedCount_ = std::exchange(other.sortedCount_, 0);
    longestKey_ = std::exchange(other.longestKey_, 0);
  }
  return *this;
}

TDataStringList::~TDataStringList() { DestroyEntries(); }

void TDataStringList::DestroyEntries() noexcept {
  for (TStringData* entry : items_) pool_.Destroy(entry);
  items_.clear();
  pool_.Release();
}

TStringData* TDataStringList::Place(size_t index, std::u16string_view key, void* data) {
  NoteKeyLength(key.size());
  // Room in the vector first: once the entry is made nothing throws.
  if (items_.size() == items_.capacity()) items_.reserve(std::max<size_t>(16, 2 * items_.size()));
  TStringData* entry = pool_.Make(key, data);
  items_.insert(items_.begin() + ptrdiff_t(index), entry);
  return entry;
}

void TDataStringList::Delete(int index) {
  pool_.Destroy(items_[size_t(index)]);
  items_.erase(items_.begin() + index);
  if (index < sortedCount_) --sortedCount_;
}

void TDataStringList::Sort() {
  // Keys of eight units or fewer, each below 0x100 (autotexts in Latin
  // letters), pack into one word; any other list takes two.
  if (longestKey_ > 8 || !SortEntries<1>(items_)) SortEntries<2>(items_);
  sortedCount_ = Count();
}

void TDataStringList::Clear() {
  DestroyEntries();
  sortedCount_ = 0;
  longestKey_ = 0;
}

void TDataStringList::InsertAt(int index, std::u16string_view key, void* data) {
  Place(size_t(index), key, data);
  if (index <= sortedCount_) ++sortedCount_;
}

void TDataStringList::Append(std::u16string_view key, void* data) {
  NoteKeyLength(key.size());
  items_.push_back(nullptr);  // the room first: nothing is made if it fails
  try {
    items_.back() = pool_.Make(key, data);
  } catch (...) {
    items_.pop_back();
    throw;
  }
}

void TDataStringList::InsertSorted(std::u16string_view key, void* data) {
  const TLowered lowered(key);
  bool found = false;
  const int index = Bisect(0, sortedCount_ - 1, lowered, found);
  Place(size_t(index), key, data);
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
    const int c = items_[size_t(mid)]->LowerKey().compare(lowered);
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
    const TStringData* entry = items_[size_t(i)];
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
    const TStringData* entry = items_[size_t(i)];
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
  for (const TStringData* entry : items_) {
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
  const size_t count = items_.size();
  bool inOrder = true;
  uint32_t andAll = ~0u, orAll = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t key = items_[i].Key;
    andAll &= uint32_t(key);
    orAll |= uint32_t(key);
    if (i > 0 && key < items_[i - 1].Key) inOrder = false;
  }
  if (!inOrder) {
    // Keys with the sign bit flipped order as unsigned numbers (flipping
    // changes no bit's variation).
    auto digit = [](const TIntegerData& e, TDigitField field) {
      return size_t(((uint32_t(e.Key) ^ 0x80000000u) >> field.low) & field.Mask());
    };
    TScratch<TIntegerData> scratch(count);
    const uint64_t andKeys = andAll, orKeys = orAll;
    const TIntegerData* sorted =
        RadixSort(items_.data(), scratch.get(), count, DigitFieldsOf(&andKeys, &orKeys, 1, count), digit);
    if (sorted != items_.data()) std::copy(sorted, sorted + count, items_.begin());
  }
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

// Bisection over lo..hi (closed) of the sorted part: an equal key answers
// its index with `found` set; otherwise the answer is the insertion place.
int TDataIntegerList::Bisect(int lo, int hi, int32_t key, bool& found) const {
  if (hi > sortedCount_ - 1) hi = sortedCount_ - 1;
  while (lo <= hi) {
    const int mid = int((unsigned(lo) + unsigned(hi)) / 2);
    const int32_t k = items_[size_t(mid)].Key;
    if (k > key) {
      hi = mid - 1;
    } else if (k < key) {
      lo = mid + 1;
    } else {
      found = true;
      return mid;
    }
  }
  return lo;
}

int TDataIntegerList::IndexOfKey(int lo, int hi, int32_t key) const {
  if (lo < 0 || hi < lo) return -1;
  bool found = false;
  const int index = Bisect(lo, hi, key, found);
  return found ? index : -1;
}

int TDataIntegerList::FindInsertIndex(int lo, int hi, int32_t key) const {
  if (lo < 0 || lo > Count()) return 0;
  bool found = false;
  return Bisect(lo, hi, key, found);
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
