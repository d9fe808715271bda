/*
 * Holds lists of UTF-16 strings with an object pointer beside each one, and converts them to and
 * from line text, delimited text, name=value lines and files. The base class builds these
 * conversions on storage methods that a derived list supplies; TUniStringList supplies them over a
 * vector. Loading takes stream bytes through a decoder to SetText, which clears the list and adds
 * line by line; saving turns Text into UTF-16LE bytes. A nesting counter brackets bulk changes, so
 * that change events wait for the outermost block to end. Once a list is sorted, adding and
 * searching depend on its order matching the current comparison.
 */
#include "base/string_list.h"

#include <bit>
#include <cstring>
#include <utility>

#include "base/base_errors.h"
#include "base/streams.h"
#include "base/text_convert.h"
#include "base/wide_case.h"

namespace qym {
namespace {

// The "%d" is filled in by the Error overload that takes an index; messages without one go through
// the other overload.
constexpr char kIndexError[] = "List index out of bounds (%d)";
constexpr char kCapacityError[] = "List capacity out of bounds (%d)";
constexpr char kSortedError[] = "Operation not allowed on sorted list";
constexpr char kDuplicateError[] = "String list does not allow duplicates";

// BeginUpdate and EndUpdate around a block, EndUpdate also when it raises.
class UpdateBlock {
 public:
  explicit UpdateBlock(TUniStrings& list) : list_(list) { list_.BeginUpdate(); }
  ~UpdateBlock() { list_.EndUpdate(); }
  UpdateBlock(const UpdateBlock&) = delete;
  UpdateBlock& operator=(const UpdateBlock&) = delete;

 private:
  TUniStrings& list_;
};

// An odd last byte is dropped: 5 bytes give 2 units.
std::u16string DecodeUtf16(const std::string& bytes, bool bigEndian) {
  std::u16string text(bytes.size() / 2, u'\0');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The bytes can be copied as they are only when the data and the machine are both little-endian;
  // otherwise each unit is put together from its two bytes.
  if (std::endian::native == std::endian::little && !bigEndian) {
    std::memcpy(text.data(), p, text.size() * 2);
    return text;
  }
  // Offset of the high byte in each pair; the low byte is at 1 - hi. The big-endian bytes 00 41
  // give 0x0041.
  const int hi = bigEndian ? 0 : 1;
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>((p[2 * i + hi] << 8) | p[2 * i + 1 - hi]);
  return text;
}

}  // namespace

TUniStreamCharSet DetectStreamCharSet(TStream& stream) {
  const int64_t position = stream.Position();
  // ReadBuffer raises when it runs short, so each mark is tried only when enough bytes remain. A
  // stream of 0 or 1 bytes is reported as tcsAnsi.
  const int64_t remaining = stream.Size() - position;
  unsigned char mark[3] = {};
  if (remaining >= 2) {
    stream.ReadBuffer(mark, 2);
    if (mark[0] == 0xFF && mark[1] == 0xFE) return tcsUtf16LE;
    if (mark[0] == 0xFE && mark[1] == 0xFF) return tcsUtf16BE;
    // Go back, because the UTF-8 test reads its three bytes from the same starting place.
    stream.SetPosition(position);
  }
  if (remaining >= 3) {
    stream.ReadBuffer(mark, 3);
    if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return tcsUtf8;
    stream.SetPosition(position);
  }
  return tcsAnsi;
}

std::u16string DecodeTextFileBytes(std::string_view bytes) {
  // substr clamps to the length of the data, so input shorter than the mark simply compares
  // unequal.
  auto starts = [bytes](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (starts("\xFF\xFE")) return DecodeUtf16(std::string(bytes.substr(2)), false);
  if (starts("\xFE\xFF")) return DecodeUtf16(std::string(bytes.substr(2)), true);
  if (starts("\xEF\xBB\xBF")) return UTF8ToWideString(bytes.substr(3));
  // The order matters: the code page is the last resort, after the bytes have failed as UTF-8.
  // LoadFromStreamBOM does not make this test and takes unmarked bytes straight to the code page.
  if (IsValidUTF8(bytes)) return UTF8ToWideString(bytes);
  return StringToWideStringEx(bytes, DefaultSystemCodePage());
}

// TUniStrings

void TUniStrings::Error(const char* message, int index) {
  // Replaces the first "%d" only: index 7 gives "List index out of bounds (7)".
  std::string text = message;
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(index));
  throw EStringListError(text);
}

void TUniStrings::Error(const char* message) { throw EStringListError(message); }

void TUniStrings::Put(int index, std::u16string_view s) {
  // The object must be fetched before Delete removes the item it belongs to; InsertObject then
  // puts it back beside the new string.
  const TListObject object = GetObject(index);
  UpdateBlock update(*this);
  Delete(index);
  InsertObject(index, s, object);
}

// The base stores no objects: this returns null and PutObject ignores its argument, so a list that
// keeps objects must override both.
TListObject TUniStrings::GetObject(int) const { return nullptr; }

void TUniStrings::PutObject(int, TListObject) {}

void TUniStrings::InsertObject(int index, std::u16string_view s, TListObject object) {
  UpdateBlock update(*this);
  // PutObject addresses the item by the same index, so Insert has to place the string exactly
  // there.
  Insert(index, s);
  PutObject(index, object);
}

void TUniStrings::Exchange(int index1, int index2) {
  UpdateBlock update(*this);
  // The first string and object are saved because the next two calls overwrite them. Put keeps the
  // old object at its index, which is why each Put is followed by a PutObject.
  const std::u16string s = Get(index1);
  const TListObject object = GetObject(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, s);
  PutObject(index2, object);
}

int TUniStrings::AddObject(std::u16string_view s, TListObject object) {
  const int index = Count();
  InsertObject(index, s, object);
  return index;
}

void TUniStrings::AddStrings(const TUniStrings& strings) {
  UpdateBlock update(*this);
  // The count is read once, so adding an unsorted list to itself appends the original items one
  // time and stops.
  for (int i = 0, n = strings.Count(); i < n; ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

void TUniStrings::Assign(const TUniStrings& source) {
  // Without this test, assigning a list to itself would clear the strings before they were copied.
  if (&source == this) return;
  UpdateBlock update(*this);
  Clear();
  delimiter_ = source.delimiter_;
  quoteChar_ = source.quoteChar_;
  nameValueSeparator_ = source.nameValueSeparator_;
  strictDelimiter_ = source.strictDelimiter_;
  AddStrings(source);
}

int TUniStrings::CompareStrings(std::u16string_view s1, std::u16string_view s2) const {
  return WideCompareText(s1, s2);
}

int TUniStrings::IndexOf(std::u16string_view s) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TUniStrings::IndexOfName(std::u16string_view name) const {
  for (int i = 0, n = Count(); i < n; ++i) {
    const std::u16string s = Get(i);
    // The name ends at the first separator, so "a=b=c" has the name "a" and the value "b=c". Lines
    // without a separator are passed over.
    const size_t at = s.find(nameValueSeparator_);
    if (at != std::u16string::npos && CompareStrings(std::u16string_view(s).substr(0, at), name) == 0) return i;
  }
  return -1;
}

std::u16string TUniStrings::Text() const {
  const int n = Count();
  // Get returns a copy, so each string is fetched once and kept, which gives the total length
  // before the text is built in a single allocation.
  std::vector<std::u16string> lines(static_cast<size_t>(n));
  size_t size = 0;
  for (int i = 0; i < n; ++i) {
    lines[i] = Get(i);
    size += lines[i].size() + 2;
  }
  std::u16string text;
  text.reserve(size);
  for (const auto& line : lines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

void TUniStrings::SetText(std::u16string_view text) {
  UpdateBlock update(*this);
  // Clear runs before the text is read, so the view must not point into this list's own strings.
  Clear();
  // When there is no zero unit, find returns npos and substr keeps the whole text.
  text = text.substr(0, text.find(u'\0'));
  size_t i = 0;
  while (i < text.size()) {
    const size_t begin = i;
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
    Add(text.substr(begin, i - begin));
    // CR and then LF are each skipped at most once, so CR LF counts as one break but LF CR as two.
    // "a", CR LF, LF, "b", LF gives three items: "a", an empty one and "b".
    if (i < text.size() && text[i] == u'\r') ++i;
    if (i < text.size() && text[i] == u'\n') ++i;
  }
}

std::u16string TUniStrings::Names(int index) const {
  const std::u16string s = Get(index);
  const size_t at = s.find(nameValueSeparator_);
  return at == std::u16string::npos ? std::u16string() : s.substr(0, at);
}

// The result is empty both for a missing name and for a line with nothing after the separator;
// IndexOfName tells the two apart.
std::u16string TUniStrings::Values(std::u16string_view name) const {
  const int index = IndexOfName(name);
  return index < 0 ? std::u16string() : ValueFromIndex(index);
}

std::u16string TUniStrings::ValueFromIndex(int index) const {
  const std::u16string s = Get(index);
  const size_t at = s.find(nameValueSeparator_);
  return at == std::u16string::npos ? std::u16string() : s.substr(at + 1);
}

void TUniStrings::SetValue(std::u16string_view name, std::u16string_view value) {
  const int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::u16string line(name);
  line += nameValueSeparator_;
  line += value;
  if (index < 0) {
    Add(line);
  } else {
    // TUniStringList's Put refuses a sorted list, so there changing an existing value raises,
    // while adding and deleting lines still work.
    Put(index, line);
  }
}

std::u16string TUniStrings::DelimitedText() const {
  const int n = Count();
  // One empty string is written as a pair of quotes, because empty text would read back as a list
  // of no items. Two empty strings need no such care: they give a lone delimiter, which reads back
  // as two.
  if (n == 1 && Get(0).empty()) return std::u16string(2, quoteChar_);
  std::u16string text;
  for (int i = 0; i < n; ++i) {
    const std::u16string s = Get(i);
    bool quote = false;
    for (const char16_t c : s) {
      if (c == quoteChar_ || c == delimiter_ || (!strictDelimiter_ && c <= u' ')) {
        quote = true;
        break;
      }
    }
    if (i > 0) text += delimiter_;
    if (!quote) {
      text += s;
      continue;
    }
    text += quoteChar_;
    // The quotes inside are doubled: with the default quote, a"b becomes "a""b".
    for (const char16_t c : s) {
      text += c;
      if (c == quoteChar_) text += c;
    }
    text += quoteChar_;
  }
  return text;
}

void TUniStrings::SetDelimitedText(std::u16string_view text) {
  UpdateBlock update(*this);
  Clear();
  text = text.substr(0, text.find(u'\0'));
  const size_t n = text.size();
  size_t i = 0;
  // Blanks here are all units up to and including the space, control characters among them; with
  // StrictDelimiter they are ordinary text.
  const auto skipBlanks = [&] {
    if (!strictDelimiter_)
      while (i < n && text[i] <= u' ') ++i;
  };
  skipBlanks();
  while (i < n) {
    std::u16string item;
    if (text[i] == quoteChar_) {
      // A quoted item: a doubled quote stands for one, the next single quote
      // closes it (an unclosed item runs to the end).
      ++i;
      while (i < n) {
        if (text[i] == quoteChar_) {
          if (i + 1 < n && text[i + 1] == quoteChar_) {
            item += quoteChar_;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      const size_t begin = i;
      while (i < n && text[i] != delimiter_ && (strictDelimiter_ || text[i] > u' ')) ++i;
      // The item may be empty when i already stands on a delimiter, so "a,,b" gives "a", an empty
      // string and "b".
      item.assign(text.substr(begin, i - begin));
    }
    Add(item);
    skipBlanks();
    // The delimiter is optional between items: without StrictDelimiter, a "b,c" gives the two
    // items a and b,c because the blank alone separates them.
    if (i < n && text[i] == delimiter_) {
      ++i;
      if (i == n) Add(u"");  // a delimiter at the end leaves an empty item
      skipBlanks();
    }
  }
}

void TUniStrings::BeginUpdate() {
  // Only the step from 0 to 1 reports the start, so blocks can nest, as when Assign calls
  // AddStrings.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TUniStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, which keeps the count from going below
  // zero.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) SetUpdateState(false);
}

void TUniStrings::LoadFromFile(std::u16string_view fileName) {
  TUniFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  lastFileCharSet_ = DetectStreamCharSet(file);
  // Detection has moved past the mark. LoadFromStream detects again, so it must start at the mark,
  // or it would take marked text for unmarked.
  file.SetPosition(0);
  LoadFromStream(file);
}

void TUniStrings::LoadFromStreamBOM(TStream& stream, bool withBOM) {
  UpdateBlock update(*this);
  // With withBOM false, a mark at the start is not skipped and ends up as the unit U+FEFF in the
  // first line.
  const TUniStreamCharSet charSet = withBOM ? DetectStreamCharSet(stream) : tcsUtf16LE;
  const int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
  // The bytes are read in full before SetText clears the list, so a read that raises leaves the
  // strings as they were.
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  switch (charSet) {
    case tcsUtf16LE: SetText(DecodeUtf16(bytes, false)); break;
    case tcsUtf16BE: SetText(DecodeUtf16(bytes, true)); break;
    case tcsUtf8: SetText(UTF8ToWideString(bytes)); break;
    case tcsAnsi: SetText(StringToWideStringEx(bytes, DefaultSystemCodePage())); break;
  }
}

void TUniStrings::SaveToFile(std::u16string_view fileName) {
  TUniFileStream file(fileName, static_cast<uint16_t>(fmCreate));
  SaveToStream(file);
}

void TUniStrings::SaveToStreamBOM(TStream& stream, bool withBOM) {
  const std::u16string text = Text();
  std::string bytes;
  bytes.reserve(text.size() * 2 + 2);
  if (withBOM) bytes += "\xFF\xFE";
  // The text starts after the mark, if there is one. A list holding just "a" is saved with its
  // mark as 8 bytes: FF FE 61 00 0D 00 0A 00.
  const size_t at = bytes.size();
  bytes.resize(at + text.size() * 2);
  if (std::endian::native == std::endian::little) {
    std::memcpy(bytes.data() + at, text.data(), text.size() * 2);
  } else {
    for (size_t i = 0; i < text.size(); ++i) {
      bytes[at + 2 * i] = static_cast<char>(text[i] & 0xFF);
      bytes[at + 2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
  }
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// TUniStringList

void TUniStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) Error(kIndexError, index);
}

std::u16string TUniStringList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

// The reference points into the vector, so use it before the list is next changed; Get returns a
// copy that has no such limit.
const std::u16string& TUniStringList::operator[](int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

void TUniStringList::Put(int index, std::u16string_view s) {
  // A new string at a fixed index could break the order that Find relies on. The checks come
  // before Changing, so a refused call raises no events.
  if (sorted_) Error(kSortedError);
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].text.assign(s);
  Changed();
}

TListObject TUniStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TUniStringList::PutObject(int index, TListObject object) {
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].object = object;
  Changed();
}

void TUniStringList::SetCapacity(int capacity) {
  if (capacity < Count()) Error(kCapacityError, capacity);
  // reserve never gives memory back, so shrinking moves the items into a new, smaller vector. The
  // check above ensures that they fit.
  if (capacity < capacity_) {
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(capacity));
    for (auto& item : items_) items.push_back(std::move(item));
    items_ = std::move(items);
  } else {
    items_.reserve(static_cast<size_t>(capacity));
  }
  capacity_ = capacity;
}

void TUniStringList::Grow() {
  // From empty the capacity goes 0, 4, 8, 12, 28, 44, 60, 76, 95: steps of 4, then of 16, then of
  // a quarter.
  int delta = 4;
  if (capacity_ > 64) {
    delta = capacity_ / 4;
  } else if (capacity_ > 8) {
    delta = 16;
  }
  SetCapacity(capacity_ + delta);
}

// Does not check the index or the sorted flag: InsertObject checks both, and AddObject passes
// either Count or the place given by Find.
void TUniStringList::InsertItem(int index, std::u16string_view s, TListObject object) {
  Changing();
  if (Count() == capacity_) Grow();
  items_.insert(items_.begin() + index, Item{std::u16string(s), object});
  Changed();
}

void TUniStringList::InsertObject(int index, std::u16string_view s, TListObject object) {
  if (sorted_) Error(kSortedError);
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) Error(kIndexError, index);
  InsertItem(index, s, object);
}

int TUniStringList::AddObject(std::u16string_view s, TListObject object) {
  int index = Count();
  // Find sets index even when it returns false, and that is then the insertion place. The
  // duplicates setting has no effect on an unsorted list.
  if (sorted_ && Find(s, index)) {
    // The existing item keeps its own object; the one passed in is dropped.
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) Error(kDuplicateError);
  }
  InsertItem(index, s, object);
  return index;
}

void TUniStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TUniStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  // Assigning a new vector also frees the memory, which clear() would keep, so capacity_ goes back
  // to 0 with it.
  items_ = std::vector<Item>();
  capacity_ = 0;
  Changed();
}

void TUniStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Changed();
}

int TUniStringList::CompareStrings(std::u16string_view s1, std::u16string_view s2) const {
  return caseSensitive_ ? WideCompareStr(s1, s2) : WideCompareText(s1, s2);
}

// The items must already be in CompareStrings order. An empty list gives false and index 0.
bool TUniStringList::Find(std::u16string_view s, int& index) const {
  bool found = false;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = CompareStrings(items_[static_cast<size_t>(middle)].text, s);
    if (c < 0) {
      low = middle + 1;
    } else {
      // A match also lowers high, so with dupAccept the search goes on to the left: for "b" in a,
      // b, b, c it hits index 1, then finds a smaller, and ends with low at 1.
      high = middle - 1;
      if (c == 0) {
        found = true;
        // Setting low above high ends the search at this match; without dupAccept, which of
        // several equal items is found does not matter.
        if (duplicates_ != dupAccept) low = middle;
      }
    }
  }
  index = low;
  return found;
}

int TUniStringList::IndexOf(std::u16string_view s) const {
  if (!sorted_) {
    for (int i = 0, n = Count(); i < n; ++i)
      if (CompareStrings(items_[static_cast<size_t>(i)].text, s) == 0) return i;
    return -1;
  }
  int index = -1;
  return Find(s, index) ? index : -1;
}

int TUniStringList::IndexOfName(std::u16string_view name) const {
  if (!sorted_) {
    const char16_t separator = NameValueSeparator();
    for (int i = 0, n = Count(); i < n; ++i) {
      const std::u16string_view s = items_[static_cast<size_t>(i)].text;
      const size_t at = s.find(separator);
      if (at != std::u16string_view::npos && CompareStrings(s.substr(0, at), name) == 0) return i;
    }
    return -1;
  }
  // In sorted order the key "b=" comes just before the lines that start with it, so the place Find
  // gives is where such a line would be. In a=1, b=2, c=3 that is index 1, and the prefix test
  // there confirms the match.
  std::u16string key(name);
  key += NameValueSeparator();
  int index = -1;
  Find(key, index);
  if (index < Count()) {
    const std::u16string_view s = items_[static_cast<size_t>(index)].text;
    if (s.size() >= key.size() && CompareStrings(s.substr(0, key.size()), key) == 0) return index;
  }
  return -1;
}

std::u16string TUniStringList::Text() const {
  size_t size = 0;
  for (const auto& item : items_) size += item.text.size() + 2;
  std::u16string text;
  text.reserve(size);
  for (const auto& item : items_) {
    text += item.text;
    text += u"\r\n";
  }
  return text;
}

void TUniStringList::Sort() {
  CustomSort([](TUniStringList& list, int a, int b) {
    return list.CompareStrings(list.items_[static_cast<size_t>(a)].text, list.items_[static_cast<size_t>(b)].text);
  });
}

void TUniStringList::CustomSort(const TCompare& compare) {
  // A sorted list is left alone, since another order would mislead Find.
  if (!sorted_ && Count() > 1) SortItems(compare);
}

void TUniStringList::SortItems(const TCompare& compare) {
  if (Count() < 2) return;
  Changing();
  QuickSort(0, Count() - 1, compare);
  Changed();
}

void TUniStringList::QuickSort(int low, int high, const TCompare& compare) {
  // The pivot is the middle item and is followed when it is swapped. The
  // smaller part is sorted by recursion and the larger one in the loop, so
  // the stack stays shallow whatever the data.
  while (low < high) {
    int i = low;
    int j = high;
    // Compare works on indexes, so the pivot is kept as an index and has to follow its item
    // through the swaps.
    int pivot = (low + high) / 2;
    // The scans also stop at low and high, so an inconsistent compare function cannot lead them
    // out of the range.
    do {
      while (i < high && compare(*this, i, pivot) < 0) ++i;
      while (j > low && compare(*this, j, pivot) > 0) --j;
      // Items equal to the pivot stop both scans and may be swapped, so equal items can change
      // their relative order.
      if (i <= j) {
        if (i != j) std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
        if (pivot == i) {
          pivot = j;
        } else if (pivot == j) {
          pivot = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - low < high - i) {
      if (low < j) QuickSort(low, j, compare);
      low = i;
    } else {
      if (i < high) QuickSort(i, high, compare);
      high = j;
    }
  }
}

void TUniStringList::SetSorted(bool value) {
  if (value == sorted_) return;
  // Sort must run before the flag is set, because CustomSort does nothing on a sorted list.
  // Duplicates already present stay in the list.
  if (value) Sort();
  sorted_ = value;
}

void TUniStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  // Set before sorting, because CompareStrings reads it. SortItems is called directly since Sort
  // would do nothing while sorted_ is true.
  caseSensitive_ = value;
  // Sorted by the old comparison, the list would mislead Find.
  if (sorted_) SortItems([](TUniStringList& list, int a, int b) {
    return list.CompareStrings(list.items_[static_cast<size_t>(a)].text, list.items_[static_cast<size_t>(b)].text);
  });
}

void TUniStringList::SetUpdateState(bool updating) {
  // The flag is cleared before Changed runs, so the end of the outermost block raises one OnChange
  // for everything done inside it.
  updating_ = updating;
  if (updating) {
    Changing();
  } else {
    Changed();
  }
}

void TUniStringList::Changing() {
  if (!updating_ && OnChanging) OnChanging(*this);
}

void TUniStringList::Changed() {
  // Inside an update block the event is held back, and an unset handler is skipped.
  if (!updating_ && OnChange) OnChange(*this);
}

}  // namespace qym
