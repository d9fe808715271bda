// UTF-16 string lists and the list file.
//
// The list file is FF FE followed by UTF-16LE text with CR LF after every
// line, the last one too. Reading detects the byte order mark: FF FE
// UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8, anything else 8-bit text in the
// system code page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

class TStream;

enum TUniStreamCharSet { tcsAnsi = 0, tcsUtf16LE = 1, tcsUtf16BE = 2, tcsUtf8 = 3 };

enum TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// The object kept beside a string; never owned by the list.
using TListObject = void*;

// Detects the character set at the stream's position and consumes its byte
// order mark; for tcsAnsi the position is left where it was.
TUniStreamCharSet DetectStreamCharSet(TStream& stream);

// The text of a whole text file's bytes: by its byte order mark (UTF-16LE,
// UTF-16BE, UTF-8), else as UTF-8 when every byte belongs to a well-formed
// sequence (a file saved by today's editors without a mark), else as 8-bit
// text in the system code page.
std::u16string DecodeTextFileBytes(std::string_view bytes);

// The abstract UTF-16 string list: the base of TUniStringList and of the
// item lists of the controls.
class TUniStrings {
 public:
  TUniStrings() = default;
  TUniStrings(const TUniStrings&) = delete;
  TUniStrings& operator=(const TUniStrings&) = delete;
  virtual ~TUniStrings() = default;

  // The storage. Index errors raise EStringListError "List index out of
  // bounds (%d)".
  virtual int Count() const = 0;
  virtual std::u16string Get(int index) const = 0;
  virtual void Put(int index, std::u16string_view s);
  virtual TListObject GetObject(int index) const;
  virtual void PutObject(int index, TListObject object);
  virtual int Capacity() const { return Count(); }
  virtual void SetCapacity(int) {}
  virtual void Insert(int index, std::u16string_view s) = 0;
  virtual void InsertObject(int index, std::u16string_view s, TListObject object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int index1, int index2);

  // Adds at the end (at the sorted place in a sorted list); the new index.
  int Add(std::u16string_view s) { return AddObject(s, nullptr); }
  virtual int AddObject(std::u16string_view s, TListObject object);
  void AddStrings(const TUniStrings& strings);
  // Replaces the content and the delimiter settings with those of `source`.
  virtual void Assign(const TUniStrings& source);

  // Below, equal to or above 0: without regard to case in the base.
  virtual int CompareStrings(std::u16string_view s1, std::u16string_view s2) const;
  // The first index whose string compares equal, -1 when none.
  virtual int IndexOf(std::u16string_view s) const;
  // The first line "Name=..." whose name compares equal, -1 when none.
  virtual int IndexOfName(std::u16string_view name) const;

  // Every string followed by CR LF, the last one too.
  virtual std::u16string Text() const;
  // Clear, then one string per line; lines end at CR LF, CR or LF, a zero
  // unit ends the text, and a final line break adds no empty line.
  virtual void SetText(std::u16string_view text);

  // name=value lines.
  std::u16string Names(int index) const;
  std::u16string Values(std::u16string_view name) const;
  // Sets the value of `name`, adding the line when missing; an empty value
  // deletes the line.
  void SetValue(std::u16string_view name, std::u16string_view value);
  std::u16string ValueFromIndex(int index) const;
  char16_t NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char16_t c) { nameValueSeparator_ = c; }

  // Delimited text: items joined by Delimiter; an item holding the quote,
  // the delimiter or (unless StrictDelimiter) a blank or control character
  // is quoted with QuoteChar, a quote inside doubled. Reading splits at the
  // delimiter and, unless StrictDelimiter, at blanks, and unquotes quoted
  // items.
  std::u16string DelimitedText() const;
  void SetDelimitedText(std::u16string_view text);
  char16_t Delimiter() const { return delimiter_; }
  void SetDelimiter(char16_t c) { delimiter_ = c; }
  char16_t QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char16_t c) { quoteChar_ = c; }
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool value) { strictDelimiter_ = value; }

  // The outermost BeginUpdate and EndUpdate call SetUpdateState.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // Files and streams. LoadFromFile opens the file for reading while denying
  // others write access and keeps the character set found in
  // LastFileCharSet; the list is unchanged when the file cannot be read.
  // SaveToFile creates or truncates the file; saving always writes FF FE.
  void LoadFromFile(std::u16string_view fileName);
  void LoadFromStream(TStream& stream) { LoadFromStreamBOM(stream, true); }
  // With `withBOM` false the data is taken as UTF-16LE without looking.
  virtual void LoadFromStreamBOM(TStream& stream, bool withBOM);
  void SaveToFile(std::u16string_view fileName);
  void SaveToStream(TStream& stream) { SaveToStreamBOM(stream, true); }
  virtual void SaveToStreamBOM(TStream& stream, bool withBOM);
  TUniStreamCharSet LastFileCharSet() const { return lastFileCharSet_; }

 protected:
  virtual void SetUpdateState(bool updating) {}
  [[noreturn]] static void Error(const char* message, int index);
  [[noreturn]] static void Error(const char* message);

 private:
  int updateCount_ = 0;
  char16_t delimiter_ = u',';
  char16_t quoteChar_ = u'"';
  char16_t nameValueSeparator_ = u'=';
  bool strictDelimiter_ = false;
  TUniStreamCharSet lastFileCharSet_ = tcsUtf16LE;
};

// The concrete list: (string, object) pairs with change events, sorting and
// comparison with or without regard to case.
class TUniStringList : public TUniStrings {
 public:
  using TNotifyEvent = std::function<void(TUniStringList& sender)>;
  // Compares the items at two indexes: below, equal to or above 0.
  using TCompare = std::function<int(TUniStringList& list, int index1, int index2)>;

  TUniStringList() = default;
  ~TUniStringList() override = default;

  int Count() const override { return static_cast<int>(items_.size()); }
  std::u16string Get(int index) const override;
  // The string at `index` without a copy.
  const std::u16string& operator[](int index) const;
  void Put(int index, std::u16string_view s) override;
  TListObject GetObject(int index) const override;
  void PutObject(int index, TListObject object) override;
  int Capacity() const override { return capacity_; }
  // Raises "List capacity out of bounds (%d)" below Count.
  void SetCapacity(int capacity) override;
  void Insert(int index, std::u16string_view s) override { InsertObject(index, s, nullptr); }
  void InsertObject(int index, std::u16string_view s, TListObject object) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  int AddObject(std::u16string_view s, TListObject object) override;

  int CompareStrings(std::u16string_view s1, std::u16string_view s2) const override;
  int IndexOf(std::u16string_view s) const override;
  int IndexOfName(std::u16string_view name) const override;
  std::u16string Text() const override;

  // Binary search of a sorted list. True when found; `index` is the match
  // (with dupAccept the first of equal items) or the insertion place.
  virtual bool Find(std::u16string_view s, int& index) const;
  virtual void Sort();
  // Quicksort by `compare`; only on an unsorted list of 2 or more items.
  virtual void CustomSort(const TCompare& compare);

  bool Sorted() const { return sorted_; }
  // Switching on sorts the list first.
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }
  bool CaseSensitive() const { return caseSensitive_; }
  // A sorted list is sorted again by the new comparison.
  void SetCaseSensitive(bool value);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();
  virtual void InsertItem(int index, std::u16string_view s, TListObject object);

 private:
  struct Item {
    std::u16string text;
    TListObject object;
  };

  void CheckIndex(int index) const;
  void Grow();
  void QuickSort(int low, int high, const TCompare& compare);
  void SortItems(const TCompare& compare);

  bool updating_ = false;
  std::vector<Item> items_;
  int capacity_ = 0;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool caseSensitive_ = false;
};

}  // namespace qym
