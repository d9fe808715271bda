/*
 * Ties each automatic list to a slot of the main file: its index there gives the file name, the
 * title and the hotkey of a new list. Load settles these before the base class reads the file, and
 * carries the entries of a list that clears on exit around that read. Save either passes to the
 * base class or writes the header alone, and saveSkipped_ tells BeforeDestruction whether the
 * modified mark may go. The insertions outside a load first delete entries from the end, so that
 * the base class finds room under maxCount_.
 */
#include "store/extended_file.h"

#include "base/file_system.h"
#include "services/process_folders.h"
#include "store/main_file.h"
#include "store/phrase_xml.h"
#include "store/store_errors.h"

namespace qym {
namespace {

// Must equal the initial value of maxCount_: WriteHeaderXML leaves this count out, and a list read
// without the element then keeps its initial value.
constexpr int32_t kDefaultMaxCount = 20;

bool BoolOr(std::string_view text, bool fallback) {
  bool value = fallback;
  return ParseXmlBool(text, value) ? value : fallback;
}

}  // namespace

const char16_t* ExtendedListFileName(int kind) {
  switch (kind) {
    case elClipboard: return u"clipboard.qyb";
    case elAutoLearn: return u"auto.qyb";
    case elLastUsed: return u"lastused.qyb";
    case elAutocorrect: return u"autocorrect.qyb";
    default: return u"";
  }
}

TExtendedFile::TExtendedFile(TQymMainFile* mainFile, TCustomQymFolder* parent,
                             const std::u16string& description, const TSharedText& owner)
    : TCustomQymFile(ikExtendedFile, mainFile, parent, description, owner) {
  // Writable once the list has been loaded.
  SetWritable(false);
  SetAllowExport(true);
}

// Compares addresses, so the index in the main file is the kind and the slots must stand in the
// order of the enum. A list that is not yet in its slot answers elNone, and Load then leaves its
// file name and description alone.
int TExtendedFile::GetExtendedListKind(const TCustomQymData* item) {
  const TQymMainFile* main = item ? item->MainFile() : nullptr;
  if (!main) return elNone;
  for (int kind = 0; kind < kExtendedListCount; ++kind)
    if (main->List(kind) == item) return kind;
  return elNone;
}

void TExtendedFile::SetClearOnExit(bool value) {
  if (value == clearOnExit_) return;
  clearOnExit_ = value;
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnItemChanged(*this);
  SetModified(true);
}

// Zero is accepted and empties the list. Going from 20 to 5 with 20 entries deletes the last 15.
void TExtendedFile::SetMaxCount(int32_t value) {
  if (value == maxCount_ || value < 0) return;
  maxCount_ = value;
  while (ChildCount() > maxCount_ && LastChild()) DeleteChild(LastChild());
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnItemChanged(*this);
  SetModified(true);
}

// ------------------------------------------------------------------- load

void TExtendedFile::Load() {
  const int kind = ListKind();
  bool newList = false;
  if (kind != elNone) {
    fileName_ = DocumentsDir() + ExtendedListFileName(kind);
    // The texts of the four kinds must follow each other in enum order: elLastUsed takes the one 2
    // after the first.
    SetDescription(StoreText(txtDefaultAutomaticList + kind));
    // A list without a file yet (or with the empty one made for it) gets
    // the hotkey of its kind; the load empties the file first, so it comes
    // afterwards.
    newList = kind != elAutocorrect && WideFileSize(fileName_) <= 0;
  }
  server_.clear();
  // Read again in the same run (the network switched on or off, the main
  // file read again), a list that clears on exit finds only its header in
  // its file: its entries are those in memory.
  const bool keep = clearOnExit_ && loadedOnce_;
  std::vector<TItemPtr> kept;
  // `keep` is settled before the base load, so a ClearOnExit element read during the load cannot
  // change whether the entries come back.
  if (keep) kept = TakeEntries();
  TCustomQymFile::Load();
  loadedOnce_ = true;
  if (keep) PutBackEntries(std::move(kept));
  // newList is set only for a kind other than elNone, so the index is never -1 here.
  if (newList && StoreValues().NewListHotkeys[kind] != 0) SetShortcut(StoreValues().NewListHotkeys[kind]);
}

std::vector<TItemPtr> TExtendedFile::TakeEntries() {
  std::vector<TItemPtr> entries;
  while (TCustomQymData* first = FirstChild()) {
    TItemPtr entry = ExtractChild(first);
    // Without this stop, a first child that could not be extracted would be asked for again
    // without end.
    if (!entry) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void TExtendedFile::PutBackEntries(std::vector<TItemPtr> entries) {
  const bool modified = Modified();
  while (LastChild()) DeleteChild(LastChild());
  // Calls the base insertion on purpose: the override would run MakeRoom and drop entries over the
  // limit. Each entry goes behind the last one, which keeps the order of the vector.
  for (TItemPtr& entry : entries) TCustomQymFile::InsertAfter(LastChild(), entry, false);
  // The file holds what it held; the entries stay where they were, in
  // memory.
  SetModified(modified);
}

void TExtendedFile::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  switch (value.id) {
    case TXmlName::Description: {
      // Lists follow the interface language, not what was stored.
      const int kind = ListKind();
      if (kind != elNone) SetDescription(StoreText(txtDefaultAutomaticList + kind));
      break;
    }
    case TXmlName::ClearOnExit: SetClearOnExit(BoolOr(value.text, true)); break;
    case TXmlName::MaxCount: {
      int64_t count = kDefaultMaxCount;
      // The range is checked before the cast: 3000000000 fits the 64-bit count but not int32_t,
      // and becomes 20 instead of a wrapped number. A negative count such as -5 passes here and is
      // then ignored by SetMaxCount.
      if (!ParseXmlInt(value.text, count) || count < INT32_MIN || count > INT32_MAX) count = kDefaultMaxCount;
      SetMaxCount(int32_t(count));
      break;
    }
    // Server and network settings are dropped here and do not reach the base class, so a list
    // takes none of them from a document.
    case TXmlName::Server:
    case TXmlName::Network:
    case TXmlName::AutoFind:
    case TXmlName::AutoServer:
    case TXmlName::LocalChange:
      break;
    case TXmlName::Clipboard:
    case TXmlName::AutoLearn:
    case TXmlName::LastUsed: {
      const int kind = ListKind();
      if (kind != elNone) {
        fileName_ = DocumentsDir() + ExtendedListFileName(kind);
        // During a load only the file name is set; starting another load from inside the running
        // one would nest them.
        if (!Loading()) Load();
      }
      TCustomQymFile::ReadXMLTag(value, reader);
      break;
    }
    default: TCustomQymFile::ReadXMLTag(value, reader); break;
  }
}

// ------------------------------------------------------------------- save

void TExtendedFile::WriteHeaderXML(std::string& xml, bool cleanExport) {
  TCustomQymFile::WriteHeaderXML(xml, cleanExport);
  WriteXmlBool(xml, "clearonexit", clearOnExit_);
  if (maxCount_ != kDefaultMaxCount) WriteXmlInt(xml, "maxcount", maxCount_);
}

void TExtendedFile::WriteXML(std::string&, bool) {}

void TExtendedFile::SaveToStream(std::string&, bool) {}

void TExtendedFile::Save() {
  if (StoreEnvironment().ProgramDriveRemoved) {
    // Nothing can be written, yet this does not count as skipped, so BeforeDestruction clears the
    // modified mark as after a written list.
    saveSkipped_ = false;
    return;
  }
  if (!clearOnExit_) {
    TCustomQymFile::Save();
    return;
  }
  saveSkipped_ = false;
  WriteEmpty();
}

// The list without its entries: the header only.
void TExtendedFile::WriteEmpty() {
  // A failure is logged and shown but not raised, so that closing the list goes on. The assignment
  // is then not reached, and saveSkipped_ keeps the false that Save gave it.
  try {
    saveSkipped_ = !WriteLocal(false);
  } catch (const std::exception& e) {
    const std::u16string message = UTF8ToWideString(e.what());
    Log(u"SaveToFile: " + message, flListSaveFailed);
    StoreShowErrorBox(u"Error", u"Error aquired while saving phrase file: \r" + message);
  }
}

void TExtendedFile::BeforeDestruction() {
  if (clearOnExit_ && !tornDown_) {
    Save();
    // What is in memory goes with the list; its file now holds the empty
    // list it should start with next time.
    if (!saveSkipped_) SetModified(false);
  }
  TCustomQymFile::BeforeDestruction();
}

// ------------------------------------------------------------ permissions

uint8_t TExtendedFile::ChangePermissions(const TUserIdentity&, const TAccessLists&) { return 0; }

bool TExtendedFile::CanWrite(bool) const { return true; }

bool TExtendedFile::CanRead() const { return true; }

// Differs from CanWrite, which is true for the same list, so neither answer can stand in for the
// other.
bool TExtendedFile::IsWritable() const { return false; }

// ------------------------------------------------------------- the count

TCustomQymData* TExtendedFile::AddNew(TQymItemKind kind, const std::u16string& description,
                                      std::u16string_view owner, bool inherit) {
  if (!Loading()) {
    // A limit of 0 would leave no place for the new entry. With a limit of 20 and 20 entries, the
    // loop below deletes one, and the base class adds the new one as the 20th. A load skips all
    // this, so reading adds entries without deleting others.
    if (maxCount_ < 1) maxCount_ = 1;
    while (ChildCount() >= maxCount_ && LastChild()) DeleteChild(LastChild());
  }
  return TCustomQymFile::AddNew(kind, description, owner, inherit);
}

// `reference` is the neighbour the caller inserts beside, so it must outlive this call. With a
// limit of 20, 19 entries need no deletion, as 19 + 1 still fits.
void TExtendedFile::MakeRoom(const TCustomQymData* reference) {
  if (maxCount_ >= ChildCount() + 1) return;
  if (maxCount_ <= 1 && reference) {
    // Room for the reference and the new entry.
    maxCount_ = 2;
    // The raised limit stays in force after the insertion.
    return;
  }
  if (maxCount_ < 1) maxCount_ = 1;
  for (TCustomQymData* item = LastChild(); item && ChildCount() + 1 > maxCount_;) {
    // Fetched before the deletion, after which `item` can no longer be asked. With 20 entries, a
    // limit of 20 and the last one as reference, the walk passes over it and deletes the 19th.
    TCustomQymData* before = item->Prev();
    if (item != reference) DeleteChild(item);
    item = before;
  }
}

TCustomQymData* TExtendedFile::InsertNew(TCustomQymData* after, TQymItemKind kind,
                                         const std::u16string& description, std::u16string_view owner) {
  // Room is made first because the base class may only be given a neighbour that still exists.
  MakeRoom(after);
  return TCustomQymFile::InsertNew(after, kind, description, owner);
}

bool TExtendedFile::InsertAfter(TCustomQymData* after, TItemPtr& item, bool inherit) {
  MakeRoom(after);
  return TCustomQymFile::InsertAfter(after, item, inherit);
}

bool TExtendedFile::InsertBefore(TCustomQymData* before, TItemPtr& item, bool inherit) {
  MakeRoom(before);
  return TCustomQymFile::InsertBefore(before, item, inherit);
}

}  // namespace qym
