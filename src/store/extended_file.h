// The automatic lists: four folders of the main file that fill themselves
// while the program runs (the clipboard history, learned text, the last
// used phrases and the autocorrect list). Each is a phrase file of its own
// in the documents folder, shown as a child of the main file, holding at
// most `MaxCount` entries (new ones come first, trimming takes from the
// end), and optionally written empty when the program ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/phrase_file.h"

namespace qym {

// Which list an automatic list is; it follows from the main-file field
// that holds it and is not stored.
enum TExtendedListKind : int {
  elNone = -1,
  elClipboard = 0,
  elAutoLearn = 1,
  elLastUsed = 2,
  elAutocorrect = 3,
};
inline constexpr int kExtendedListCount = 4;

// The file name of a list kind in the documents folder ("clipboard.qyb",
// "auto.qyb", "lastused.qyb", "autocorrect.qyb").
const char16_t* ExtendedListFileName(int kind);

class TExtendedFile : public TCustomQymFile {
 public:
  TExtendedFile(TQymMainFile* mainFile, TCustomQymFolder* parent, const std::u16string& description,
                const TSharedText& owner);

  bool ClearOnExit() const { return clearOnExit_; }
  int32_t MaxCount() const { return maxCount_; }
  // Stored when it changes; the list reports the change and is modified.
  void SetClearOnExit(bool value);
  // Ignored when equal or negative; trims the list from the end.
  void SetMaxCount(int32_t value);

  // The list kind of `item` in its main file; elNone when it is none of the
  // four lists.
  static int GetExtendedListKind(const TCustomQymData* item);
  int ListKind() const { return GetExtendedListKind(this); }

  // Reads the list from its file in the documents folder. A list file that
  // cannot be read is moved aside (".damaged") before anything new is
  // written to its name, the user is told, and the list starts empty. A
  // list that clears on exit holds its entries in memory only (its file
  // has just the header): read again in the same run, it keeps them.
  void Load() override;
  // Without `ClearOnExit` the file's save; with it the list is written
  // without entries (whether modified or not). The backup keeps the last
  // list that had entries.
  void Save() override;
  void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) override;
  void WriteHeaderXML(std::string& xml, bool cleanExport) override;
  // A list has no element in the main file's document.
  void WriteXML(std::string& xml, bool withPermissions) override;
  void SaveToStream(std::string& xml, bool skipReadOnly) override;
  void CountStored(TStoredFootprint&, int) const override {}
  // Lists carry no permissions.
  uint8_t ChangePermissions(const TUserIdentity& who, const TAccessLists& lists) override;
  bool CanWrite(bool duringUpdate) const override;
  bool CanRead() const override;
  // The list is never edited like an included file.
  bool IsWritable() const override;

  // The insertions keep the count within `MaxCount`.
  TCustomQymData* AddNew(TQymItemKind kind, const std::u16string& description, std::u16string_view owner,
                         bool inherit) override;
  TCustomQymData* InsertNew(TCustomQymData* after, TQymItemKind kind, const std::u16string& description,
                            std::u16string_view owner) override;
  bool InsertAfter(TCustomQymData* after, TItemPtr& item, bool inherit) override;
  bool InsertBefore(TCustomQymData* before, TItemPtr& item, bool inherit) override;

 protected:
  // A list that clears on exit is written empty first.
  void BeforeDestruction() override;
  // A list keeps its own permissions when another item is copied into it.
  void AssignPermissions(const TCustomQymData& source) override { (void)source; }

 private:
  // Deletes entries from the end (never `reference`) until one more fits.
  void MakeRoom(const TCustomQymData* reference);
  void WriteEmpty();
  // The entries, taken out of the list in their order.
  std::vector<TItemPtr> TakeEntries();
  // Makes `entries` the list's entries (in their order, whatever the list
  // holds now and whatever its limit), as they were in memory.
  void PutBackEntries(std::vector<TItemPtr> entries);

  int32_t maxCount_ = 20;
  bool clearOnExit_ = true;
  bool loadedOnce_ = false;
};

}  // namespace qym
