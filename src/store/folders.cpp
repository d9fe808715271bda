/*
 * Keeps a folder's children as a doubly linked list and carries options, permissions and trigger
 * switches down through them. New items come from MakeChild; InsertAfter and InsertBefore check
 * the request and meet in InsertLinked, which links and counts the item, gives it its new parent
 * and hands down options before its triggers are registered. Removal takes back links and counts
 * before the item ends. Counts are reported up to the root, while option changes run down through
 * the setters. Menu entries and tree nodes follow the list, and child entries can wait until a
 * menu is needed.
 */
#include "store/folders.h"

#include <algorithm>
#include <vector>

#include "base/text_convert.h"
#include "services/key_case.h"
#include "services/macro_scan.h"
#include "store/main_file.h"
#include "store/phrase_file.h"
#include "store/phrases.h"
#include "store/store_errors.h"
#include "store/stored_limits.h"

namespace qym {
namespace {

template <class T>
TItemPtr MakeItem(TQymMainFile* mainFile, TCustomQymFile* ownerFile, TCustomQymFolder* parent,
                  const std::u16string& description, const TSharedText& owner) {
  auto item = std::make_unique<T>(mainFile, ownerFile, parent, description, owner);
  return TItemPtr(item.release());
}

std::u16string TextOrNumber(int n) {
  // A missing text falls back to its number, so that an exception is not left blank: number 42
  // without a text gives "Error 42".
  std::u16string text = StoreText(n);
  return text.empty() ? u"Error " + Widen(std::to_string(n)) : text;
}

// Descriptions of old phrase files whose folders must not be exported.
const char16_t* const kSpecialDescriptions[] = {u"Bredouille", u"Nummer",   u"übersät",
                                                u"accessible", u"according", u"rhythm"};

}  // namespace

TCustomQymFolder::TCustomQymFolder(TQymItemKind kind, TQymMainFile* mainFile,
                                   TCustomQymFile* ownerFile, TCustomQymFolder* parent,
                                   const std::u16string& description, const TSharedText& owner)
    : TQymData(kind, mainFile, ownerFile, parent, description, owner) {}

TCustomQymFolder::~TCustomQymFolder() {
  // BeforeDestruction already empties the list, so this acts only on a folder that is destroyed
  // with children still linked.
  if (firstChild_) DestroyChildren();
}

TQymFolder::TQymFolder(TQymMainFile* mainFile, TCustomQymFile* ownerFile,
                       TCustomQymFolder* parent, const std::u16string& description,
                       const TSharedText& owner)
    : TCustomQymFolder(ikFolder, mainFile, ownerFile, parent, description, owner) {}

std::u16string TQymFolder::DefaultDescription() const { return StoreText(txtNewFolder); }

bool TCustomQymFolder::HasNewPhraseEntries() const {
  return Kind() != ikMainFile && Kind() != ikExtendedFile;
}

TCustomQymFile* TCustomQymFolder::ChildOwnerFile() {
  // A phrase file stores its own children, so it is their owner file; a plain folder passes on the
  // file it is stored in itself.
  return IsFile() ? static_cast<TCustomQymFile*>(this) : OwnerFile();
}

// ------------------------------------------------------------------ setters

// A folder trigger switch: the folder and its direct non-folder trigger
// items register their triggers anew.
bool TCustomQymFolder::SetTriggerSwitch(bool& field, bool value, void (TQymData::*reregister)()) {
  // False means only that writing was refused. Setting the value the switch already has counts as
  // success and leaves the file unmodified.
  if (!CanWrite(false)) return false;
  if (value == field) return true;
  field = value;
  if (MainFile()) {
    (this->*reregister)();
    // Subfolders are left out here, since they have switches of their own; PropagateTriggerFlags
    // carries the values down the tree.
    for (TCustomQymData* c = firstChild_; c; c = c->Next())
      if (c->IsTriggerItem() && !c->IsFolder()) (c->AsData()->*reregister)();
  }
  RepaintNode();
  MarkModified();
  return true;
}

bool TCustomQymFolder::SetDoAutotext(bool value) {
  return SetTriggerSwitch(doAutotext_, value, &TQymData::RegisterAutotext);
}

bool TCustomQymFolder::SetDoShortcuts(bool value) {
  return SetTriggerSwitch(doShortcuts_, value, &TQymData::RegisterShortcut);
}

bool TCustomQymFolder::SetShowInPopup(bool value) {
  if (!CanWrite(false)) return false;
  if (value == showInPopup_) return true;
  if (Kind() == ikMainFile) return false;  // the main file always stays shown
  // A folder cannot be shown inside a hidden parent, so a hidden branch has to be shown from the
  // top down.
  if (value && Parent() && !Parent()->showInPopup_) return false;
  showInPopup_ = value;
  // The parent's flag was tested above, but IsHiddenInPopup also looks at the folders further up.
  SetMenuVisible(value && !IsHiddenInPopup());
  // Hiding goes down the tree, showing does not: after a folder was hidden and shown again, the
  // subfolders hidden with it stay hidden until they are shown one by one.
  if (!value)
    for (TCustomQymData* c = firstChild_; c; c = c->Next())
      if (c->IsFolder()) c->AsFolder()->SetShowInPopup(false);
  MarkModified();
  return true;
}

void TCustomQymFolder::SetWritable(bool value) {
  if (value == writable_) return;
  writable_ = value;
  UpdateView();
  // False goes down as it is, while true reaches a subfolder only if its own CanWrite agrees. The
  // walk ends at folders that already have the value. Nothing is marked modified, because this
  // flag follows from access rights and is not an edit of the document.
  for (TCustomQymData* c = firstChild_; c; c = c->Next())
    if (c->IsFolder()) c->AsFolder()->SetWritable(value && c->CanWrite(true));
}

void TCustomQymFolder::SetAllowExport(bool value) {
  if (value == allowExport_) return;
  allowExport_ = value;
  // The value overwrites what the subfolders had, and the walk does not go below a subfolder that
  // already has it.
  for (TCustomQymData* c = firstChild_; c; c = c->Next())
    if (c->IsFolder()) c->AsFolder()->SetAllowExport(value);
  MarkModified();
}

void TCustomQymFolder::SetInheritAutotextOptions(bool value) {
  if (value == inheritAutotextOptions_) return;
  inheritAutotextOptions_ = value;
  // `inheritSubs_` needs `inheritAutotextOptions_`, so switching the latter off through this
  // setter takes the former with it.
  if (!value) inheritSubs_ = false;
  MarkModified();
}

void TCustomQymFolder::SetInheritSubs(bool value) {
  // Without `inheritAutotextOptions_` the request is dropped silently. Callers that set both must
  // therefore set SetInheritAutotextOptions(true) first.
  if (!inheritAutotextOptions_ || value == inheritSubs_) return;
  inheritSubs_ = value;
  MarkModified();
}

// These options have no effect on views, triggers or children when they change, so their setters
// only store the value, and mark the folder modified when it really differs.
#define QYM_FLAG_SETTER(Name, field)           \
  void TCustomQymFolder::Set##Name(bool value) { \
    if (value == field) return;                \
    field = value;                             \
    MarkModified();                            \
  }
QYM_FLAG_SETTER(InheritApps, inheritApps_)
QYM_FLAG_SETTER(InheritSubApps, inheritSubApps_)
QYM_FLAG_SETTER(InheritAccess, inheritAccess_)
QYM_FLAG_SETTER(InheritAdd, inheritAdd_)
QYM_FLAG_SETTER(OnlyImport, onlyImport_)
QYM_FLAG_SETTER(Silent, silent_)
QYM_FLAG_SETTER(Optimize, optimize_)
QYM_FLAG_SETTER(DoMerge, doMerge_)
#undef QYM_FLAG_SETTER

#define QYM_TEXT_SETTER(Name, field)                             \
  void TCustomQymFolder::Set##Name(const std::u16string& value) { \
    if (value == field) return;                                  \
    field = value;                                               \
    MarkModified();                                              \
  }
QYM_TEXT_SETTER(Info, info_)
QYM_TEXT_SETTER(LeftAdd, leftAdd_)
QYM_TEXT_SETTER(RightAdd, rightAdd_)
#undef QYM_TEXT_SETTER

void TCustomQymFolder::LoadFolderFlags(bool inheritAutotextOptions, bool inheritSubs,
                                       bool inheritApps, bool inheritSubApps, bool inheritAccess,
                                       bool inheritAdd) {
  // Loading writes the fields directly: reading a file must not mark it modified. The pairing of
  // the autotext flags that the setters keep is not applied here; the values are taken as they
  // come.
  inheritAutotextOptions_ = inheritAutotextOptions;
  inheritSubs_ = inheritSubs;
  inheritApps_ = inheritApps;
  inheritSubApps_ = inheritSubApps;
  inheritAccess_ = inheritAccess;
  inheritAdd_ = inheritAdd;
}

void TCustomQymFolder::LoadImportFlags(bool onlyImport, bool silent, bool optimize, bool doMerge) {
  onlyImport_ = onlyImport;
  silent_ = silent;
  optimize_ = optimize;
  doMerge_ = doMerge;
}

// Puts the fields back to their defaults without the setters, so no trigger is registered anew, no
// menu entry changes and nothing is marked modified. A caller that needs those effects has to
// bring them about itself.
void TCustomQymFolder::ResetFolderOptions() {
  showInPopup_ = true;
  doShortcuts_ = true;
  doAutotext_ = true;
  info_.clear();
  leftAdd_.clear();
  rightAdd_.clear();
  inheritAdd_ = false;
  inheritAutotextOptions_ = true;
  inheritSubs_ = false;
  inheritApps_ = false;
  inheritSubApps_ = false;
  inheritAccess_ = false;
  onlyImport_ = silent_ = optimize_ = doMerge_ = false;
  allowExport_ = true;
  readOnlyFlag_ = noDelete_ = false;
}

// ----------------------------------------------------------------- counting

void TCustomQymFolder::IncItemCount(int32_t n) {
  // The count covers the whole subtree, folders included, so a change is passed on to all parents
  // up to the root. `childCount_` in contrast counts direct children only and stays local.
  itemCount_ += n;
  if (Parent()) Parent()->IncItemCount(n);
}

void TCustomQymFolder::DecItemCount(int32_t n) {
  itemCount_ -= n;
  if (Parent()) Parent()->DecItemCount(n);
}

void TCustomQymFolder::IncFolderCount(int32_t n) {
  folderCount_ += n;
  if (Parent()) Parent()->IncFolderCount(n);
}

void TCustomQymFolder::DecFolderCount(int32_t n) {
  folderCount_ -= n;
  if (Parent()) Parent()->DecFolderCount(n);
  if (folderCount_ < 0) folderCount_ = 0;
}

void TCustomQymFolder::CountInserted(TCustomQymData* item) {
  ++childCount_;
  if (const TCustomQymFolder* f = item->AsFolder()) {
    // The item brings its contents along. A folder with 3 phrases and a subfolder holding 2
    // phrases has an item count of 6 and a folder count of 1, so inserting it adds 7 items and 2
    // folders, but only 1 child.
    IncFolderCount(f->folderCount_ + 1);
    IncItemCount(f->itemCount_ + 1);
  } else {
    IncItemCount(1);
  }
}

void TCustomQymFolder::CountRemoved(TCustomQymData* item) {
  // Reads the item's own totals, so it has to run before the item's children are destroyed;
  // otherwise the parents would keep counting them.
  --childCount_;
  if (const TCustomQymFolder* f = item->AsFolder()) {
    DecFolderCount(f->folderCount_ + 1);
    DecItemCount(f->itemCount_ + 1);
  } else {
    DecItemCount(1);
  }
}

// ---------------------------------------------------------------- structure

void TCustomQymFolder::Link(TCustomQymData* item, TCustomQymData* prev, TCustomQymData* next) {
  // A null neighbour stands for an end of the list, where the folder's first or last pointer takes
  // the item instead; in an empty folder both do. Counts, parent and owner file are left to the
  // caller.
  item->prev_ = prev;
  item->next_ = next;
  if (prev) prev->next_ = item; else firstChild_ = item;
  if (next) next->prev_ = item; else lastChild_ = item;
}

void TCustomQymFolder::Unlink(TCustomQymData* item) {
  if (item->prev_) item->prev_->next_ = item->next_; else firstChild_ = item->next_;
  if (item->next_) item->next_->prev_ = item->prev_; else lastChild_ = item->prev_;
  // Cleared links mark the item as free. HasChild and InsertLinked depend on this, because the
  // parent pointer is not cleared here.
  item->prev_ = nullptr;
  item->next_ = nullptr;
}

bool TCustomQymFolder::HasChild(const TCustomQymData* item) const {
  // The parent pointer alone proves nothing: a fresh item from MakeChild and an extracted one can
  // name this folder without being in its list. A linked child either has a previous sibling or is
  // the first.
  return item && item->Parent() == this && (item->prev_ || firstChild_ == item);
}

// Makes an item that knows its parent but is neither linked nor counted yet. Kinds that are
// refused here throw, while an unknown kind, or a file kind without a main file, gives an empty
// pointer that AddNew and InsertNew turn into nullptr.
TItemPtr TCustomQymFolder::MakeChild(TQymItemKind kind, const std::u16string& description,
                                     std::u16string_view owner) {
  // The owner text is shared with the user name or this folder's owner
  // where it is the same.
  TSharedText ownText;
  const TSharedText* shared = &ownText;
  // An empty owner stands for the main file's user. Without a main file the owner text stays
  // empty.
  if (owner.empty()) {
    if (MainFile()) shared = &MainFile()->SharedUserName();
  } else if (owner == Permissions().Owner()) {
    shared = &Permissions().SharedOwner();
  } else {
    ownText = TSharedText(owner);
  }
  const TSharedText& ownerText = *shared;
  TCustomQymFile* file = ChildOwnerFile();
  TItemPtr item;
  switch (kind) {
    case ikMainFile:
      throw EQymDataError(TextOrNumber(txtMainFileCreateRefused));
    case ikFile:
      // An ordinary phrase file may stand only directly in the main file; an extended file, whose
      // case follows, is not bound to that place.
      if (Kind() != ikMainFile) throw EQymDataError(TextOrNumber(txtIncludedFileRefused));
      [[fallthrough]];
    case ikExtendedFile:
      if (!MainFile()) return {};
      item = MainFile()->NewFileItem(kind, this, description,
                                     owner.empty() ? std::u16string_view(ownerText.str()) : owner);
      break;
    case ikFolder:
      item = MakeItem<TQymFolder>(MainFile(), file, this, description, ownerText);
      break;
    case ikPhrase:
      item = MakeItem<TQymPhrase>(MainFile(), file, this, description, ownerText);
      break;
    case ikVariable:
      item = MakeItem<TQymVariable>(MainFile(), file, this, description, ownerText);
      break;
    case ikSeparator:
      item = MakeItem<TQymSeparator>(MainFile(), file, this, description, ownerText);
      break;
    default:
      return {};
  }
  if (item) item->AttachViews();
  return item;
}

// Appends without asking CanWrite and without the check of the stored size. InsertNew is the way
// in that applies both.
TCustomQymData* TCustomQymFolder::AddNew(TQymItemKind kind, const std::u16string& description,
                                         std::u16string_view owner, bool inherit) {
  TItemPtr item = MakeChild(kind, description, owner);
  if (!item) return nullptr;
  TCustomQymData* raw = item.release();
  if (raw->IsFolder()) {
    auto* f = static_cast<TCustomQymFolder*>(raw);
    f->SetWritable(writable_);
    f->SetAllowExport(allowExport_);
  }
  Link(raw, lastChild_, nullptr);
  ++childCount_;
  if (raw->IsFolder()) IncFolderCount(1);
  IncItemCount(1);
  if (inherit) InheritTo(raw, true, true);
  ScheduleToolbarUpdate();
  if (TCustomQymFile* file = ChildOwnerFile()) file->SetModified(true);
  return raw;
}

TCustomQymData* TCustomQymFolder::InsertNew(TCustomQymData* after, TQymItemKind kind,
                                            const std::u16string& description,
                                            std::u16string_view owner) {
  // An extended file may be put into a folder that refuses writing; InsertAfter and InsertBefore
  // make the same exception.
  if (kind != ikExtendedFile && !CanWrite(false)) return nullptr;
  TItemPtr item = MakeChild(kind, description, owner);
  if (!item) return nullptr;
  if (TCustomQymFolder* f = item->AsFolder()) {
    f->SetWritable(writable_);
    // A new folder starts with its parent's options. Autotext and shortcut are emptied, so it has
    // no trigger of its own that could clash with an existing one.
    if (kind == ikFolder) {
      f->CopyOptions(this);
      f->SetDescription(description);
      f->SetAutotext(std::u16string());
      f->SetShortcut(0);
    }
  }
  // The raw pointer is taken beforehand because a successful InsertAfter empties `item`. After a
  // refusal `item` still owns the new object and ends it on return.
  TCustomQymData* raw = item.get();
  if (!InsertAfter(after, item, true)) return nullptr;
  return raw;
}

void TCustomQymFolder::CheckNoCycle(const TCustomQymData* item) const {
  if (!item->IsFolder()) return;
  // Moving folder A into its own subfolder B is caught here with A as `item` and B as `this`.
  // Linking it would cut the branch off from the root and turn it into a ring.
  if (item == this || IsInside(item->AsFolder()))
    throw EQymDataError("A folder cannot be moved into itself or into one of its subfolders.");
}

void TCustomQymFolder::CheckStoredFits(const TCustomQymData& item) {
  const TCustomQymFile* file = ChildOwnerFile();
  // While a file loads, its items are put in without this check, which would otherwise count the
  // whole document again for every item.
  if (!file || file->Loading()) return;
  // The file as it is (the item, not linked anywhere, is not part of it)
  // and the item where it would stand.
  TStoredFootprint footprint;
  file->CountDocument(footprint);
  TStoredFootprint added;
  // The item is counted as if it stood one level below this folder: with the folder's element at
  // depth 3, counting starts at 4.
  item.CountStored(added, StoredElementDepth() + 1);
  // The sizes are added up, but the depth is handed over separately, since a subtree placed beside
  // others does not make them deeper.
  footprint.Decoded.Take(added.Decoded.Used());
  footprint.Reach(added.Depth);
  const std::string reason = FootprintTooLarge(footprint);
  if (reason.empty()) return;
  throw ETooLargeToStore("\"" + xml_scan::Excerpt(WideStringToUTF8(item.Description())) +
                             "\" cannot be put here: the phrase file could not be loaded again, " + reason + ".",
                         true);
}

// A null `after` means the front of the list. When the answer is false or an exception is thrown,
// `item` still belongs to the caller.
bool TCustomQymFolder::InsertAfter(TCustomQymData* after, TItemPtr& item, bool inherit) {
  if (!item) return false;
  if (!CanWrite(false) && item->Kind() != ikExtendedFile) return false;
  if (after && !HasChild(after)) return false;
  CheckNoCycle(item.get());
  return InsertLinked(after, after ? after->next_ : firstChild_, item, inherit);
}

// The mirror of InsertAfter: a null `before` means the end of the list.
bool TCustomQymFolder::InsertBefore(TCustomQymData* before, TItemPtr& item, bool inherit) {
  if (!item) return false;
  if (!CanWrite(false) && item->Kind() != ikExtendedFile) return false;
  if (before && !HasChild(before)) return false;
  CheckNoCycle(item.get());
  return InsertLinked(before ? before->prev_ : lastChild_, before, item, inherit);
}

bool TCustomQymFolder::InsertLinked(TCustomQymData* prev, TCustomQymData* next, TItemPtr& item,
                                    bool inherit) {
  // An item still linked somewhere cannot be linked a second time.
  const TCustomQymFolder* oldParent = item->Parent();
  // An only child has no siblings, so empty links are not enough and the parent's first child is
  // compared too. A parent pointer by itself does not count as linked, because extracted items
  // keep theirs.
  if (item->prev_ || item->next_ || (oldParent && oldParent->firstChild_ == item.get()))
    return false;
  // The last step that can refuse. It may throw, so it comes while the caller still owns the item
  // and before a link or count has changed.
  CheckStoredFits(*item);
  TCustomQymData* raw = item.release();
  // An item taken out of another phrase file: the two files are saved
  // together from now on.
  TCustomQymFile* const givingFile = raw->IsFile() ? nullptr : raw->OwnerFile();
  Link(raw, prev, next);
  CountInserted(raw);
  // The item gets its new owner file here, which is why `givingFile` was read beforehand. A phrase
  // file that moves gives none, as it goes on storing its own subtree.
  raw->Relink(prev, next, this, ChildOwnerFile(), true);
  if (givingFile && raw->OwnerFile() && givingFile != raw->OwnerFile() && MainFile())
    MainFile()->NoteMoveBetweenFiles(*givingFile, *raw->OwnerFile());
  if (TCustomQymFolder* f = raw->AsFolder()) f->SetWritable(writable_);
  if (TQymData* d = raw->AsData()) {
    // Asked after Relink, because whether an item inherits depends on its new parent. Even without
    // `inherit`, an item that says it inherits takes over this folder's values.
    InheritTo(raw, inherit || d->InheritsAutotextOptions(), inherit || d->InheritsApps());
    // Triggers are registered last, so that they are entered with the options just handed down and
    // not with those of the old place.
    if (!raw->IsFolder()) d->RegisterTriggers();
  }
  ScheduleToolbarUpdate();
  raw->MarkModified();
  return true;
}

// The order matters: the item leaves the list and the totals first, since its destruction empties
// it and CountRemoved would then find nothing below it.
void TCustomQymFolder::FreeChild(TCustomQymData* item) {
  Unlink(item);
  CountRemoved(item);
  TItemDeleter()(item);
}

bool TCustomQymFolder::DeleteChild(TCustomQymData* item) {
  if (!HasChild(item) || !CanWrite(false)) return false;
  FreeChild(item);
  ScheduleToolbarUpdate();
  MarkModified();
  return true;
}

// Hands the item over to the caller, who ends it by dropping the pointer. Unlike DeleteChild this
// does not ask CanWrite; an item that is not in the list gives an empty pointer.
TItemPtr TCustomQymFolder::ExtractChild(TCustomQymData* item) {
  if (!HasChild(item)) return {};
  Unlink(item);
  item->SetMenuVisible(false);
  CountRemoved(item);
  ScheduleToolbarUpdate();
  MarkModified();
  return TItemPtr(item);
}

void TCustomQymFolder::DestroyChildren() {
  // Unlink moves `firstChild_` on, so the loop starts afresh from the front each time and holds no
  // pointer to an item that is gone.
  while (TCustomQymData* child = firstChild_) {
    Unlink(child);
    --childCount_;
    TItemDeleter()(child);
  }
  // The parents are not told. When FreeChild started the removal it has already subtracted the
  // whole subtree, and reporting it again would count it twice.
  itemCount_ = 0;
  folderCount_ = 0;
}

void TCustomQymFolder::SwapSiblings(TCustomQymData* a, TCustomQymData* b) {
  // Works only on direct neighbours with `a` before `b`; other pairs are ignored. The order p, a,
  // b, n becomes p, b, a, n, and no count changes.
  if (!a || !b || a->next_ != b || !HasChild(a)) return;
  TCustomQymData* before = a->prev_;
  TCustomQymData* after = b->next_;
  b->prev_ = before;
  b->next_ = a;
  a->prev_ = b;
  a->next_ = after;
  if (before) before->next_ = b; else firstChild_ = b;
  if (after) after->prev_ = a; else lastChild_ = a;
}

void TCustomQymFolder::SetOwnerFileBelow(TCustomQymFile* file) {
  for (TCustomQymData* c = firstChild_; c; c = c->next_) {
    if (c->IsFile()) continue;  // a phrase file stores its own subtree
    c->ownerFile_ = file;
    if (TCustomQymFolder* f = c->AsFolder()) f->SetOwnerFileBelow(file);
  }
}

// -------------------------------------------------------------------- sort

bool TCustomQymFolder::SortCompare(const TCustomQymData* a, const TCustomQymData* b,
                                   bool descending, bool byAutotext) {
  // True means that `a` belongs after `b`. Folders come before other items in both directions,
  // since `descending` is applied only to the text comparison below.
  if (!a->IsFolder() && b->IsFolder()) return true;
  if (a->IsFolder() && !b->IsFolder()) return false;
  // Autotexts are compared only when both items are trigger items; for other pairs the
  // descriptions decide.
  const bool autotexts = byAutotext && a->IsTriggerItem() && b->IsTriggerItem();
  const std::u16string& ta = autotexts ? a->AsData()->Autotext() : a->Description();
  const std::u16string& tb = autotexts ? b->AsData()->Autotext() : b->Description();
  const int c = KeyCompareText(ta, tb);
  return descending ? c < 0 : c > 0;
}

void TCustomQymFolder::Sort(bool descending, bool recursive, bool byAutotext) {
  if (!CanWrite(false)) return;
  // The recursion lives in SortChildren, so the write check, the rebuilding of views and the
  // modified mark happen once for the whole sort. Subfolders are not asked for write access
  // themselves.
  SortChildren(descending, recursive, byAutotext);
  RecreateViews();
  MarkModified();
}

// The order the repeated exchange of neighbours reaches: a stable sort by
// SortCompare, so equal items keep their order.
void TCustomQymFolder::SortChildren(bool descending, bool recursive, bool byAutotext) {
  std::vector<TCustomQymData*> children;
  children.reserve(size_t(childCount_));
  for (TCustomQymData* c = firstChild_; c; c = c->next_) children.push_back(c);
  std::stable_sort(children.begin(), children.end(),
                   [&](const TCustomQymData* x, const TCustomQymData* y) {
                     // The arguments are exchanged, because SortCompare tells what belongs behind
                     // while the library wants what comes first. Ascending, for x = "a" and y =
                     // "b", it compares "b" with "a", gets true, and "a" goes first.
                     return SortCompare(y, x, descending, byAutotext);
                   });
  TCustomQymData* prev = nullptr;
  for (TCustomQymData* c : children) {
    // The list is threaded anew in the sorted order. `next_` is cleared here and filled by the
    // following round, so the last child keeps null.
    c->prev_ = prev;
    c->next_ = nullptr;
    if (prev) prev->next_ = c; else firstChild_ = c;
    prev = c;
  }
  lastChild_ = prev;
  if (recursive)
    for (TCustomQymData* c = firstChild_; c; c = c->next_)
      if (TCustomQymFolder* f = c->AsFolder()) f->SortChildren(descending, recursive, byAutotext);
}

// --------------------------------------------------------------- hand-down

void TCustomQymFolder::CopyOptions(const TCustomQymData* other) {
  const TCustomQymFolder* o = other ? other->AsFolder() : nullptr;
  if (!o) return;
  // Copying goes through the setters, so their rules still hold: a folder under a hidden parent
  // stays hidden, for instance. Access rights, import flags and added texts are not copied.
  SetShowInPopup(o->showInPopup_);
  SetWritable(o->writable_);
  SetDoShortcuts(o->doShortcuts_);
  SetDoAutotext(o->doAutotext_);
  // Must come before SetInheritSubs, which ignores the call while this option is off.
  SetInheritAutotextOptions(o->inheritAutotextOptions_);
  SetInheritSubs(o->inheritSubs_);
  SetInheritApps(o->inheritApps_);
  SetInheritSubApps(o->inheritSubApps_);
  SetColor(o->Color());
}

void TCustomQymFolder::CopyAutotextOptionsTo(TQymData& d) const {
  d.SetAutoModeLeft(AutoModeLeft());
  d.SetAutoModeRight(AutoModeRight());
  d.SetLeftChars(LeftChars());
  d.SetRightChars(RightChars());
  d.SetReplace(Replace());
  d.SetRemChar(RemChar());
  d.SetAutoPaste(AutoPaste());
  d.SetCaseSensitive(CaseSensitive());
}

void TCustomQymFolder::CopyAppsTo(TQymData& d) const {
  d.SetAllowedApps(AllowedApps());
  d.SetDeclineApps(DeclineApps());
  d.SetAppsEnabled(AppsEnabled());
}

// Hands this folder's settings to one item. Trigger switches and export permission go to folders
// in any case, access rights follow the rules below, and `options` and `apps` choose the rest.
// Items without TQymData are left alone.
void TCustomQymFolder::InheritTo(TCustomQymData* item, bool options, bool apps) {
  TQymData* d = item ? item->AsData() : nullptr;
  if (!d) return;
  TCustomQymFolder* f = item->AsFolder();
  if (f) {
    f->SetDoAutotext(doAutotext_);
    f->SetDoShortcuts(doShortcuts_);
    f->SetAllowExport(allowExport_);
  }
  if (MainFile()) {
    // An item that is no folder takes over owner and access lists. A subfolder keeps its own
    // rights as long as they fit within this folder's, unless this folder hands its access down.
    if (!f || f->Permissions().CheckNested(&Permissions()) != pcAllowed || inheritAccess_) {
      if (f)
        f->SetInheritAccess(inheritAccess_);
      else
        item->Permissions().SetOwner(Permissions().SharedOwner());
      item->ChangePermissions(Identity(), Permissions().Lists());
    }
  }
  if (options) {
    CopyAutotextOptionsTo(*d);
    // The list of programs goes along with the options, but whether it is switched on is set only
    // by the `apps` part.
    d->SetAllowedApps(AllowedApps());
    d->SetDeclineApps(DeclineApps());
    if (f && inheritAutotextOptions_ && inheritSubs_) {
      f->SetInheritAutotextOptions(true);
      f->SetInheritSubs(true);
      // The folder itself already has the new values, and this call hands on the folder's own, so
      // a whole moved branch ends up with the settings of its new place.
      f->PropagateAutotextOptions(true);
    }
  }
  if (apps) {
    CopyAppsTo(*d);
    // Follows its own flag, separate from the autotext options, so a branch can take over the one
    // without the other.
    if (f && inheritSubApps_) {
      f->SetInheritApps(true);
      f->SetInheritSubApps(true);
      f->PropagateApps(true);
    }
  }
}

void TCustomQymFolder::PropagateAutotextOptions(bool recursive) {
  for (TCustomQymData* c = firstChild_; c; c = c->next_) {
    TQymData* d = c->AsData();
    // Without `recursive` only the direct items that are no folders are reached. Once a subfolder
    // is entered, everything below it is included.
    if (!d || (c->IsFolder() && !recursive)) continue;
    CopyAutotextOptionsTo(*d);
    if (TCustomQymFolder* f = c->AsFolder()) {
      f->PropagateAutotextOptions(true);
      f->SetInheritAutotextOptions(true);
      f->SetInheritSubs(true);
    }
  }
}

void TCustomQymFolder::PropagateApps(bool recursive) {
  for (TCustomQymData* c = firstChild_; c; c = c->next_) {
    TQymData* d = c->AsData();
    if (!d || (c->IsFolder() && !recursive)) continue;
    CopyAppsTo(*d);
    if (TCustomQymFolder* f = c->AsFolder()) {
      // The subfolder received its values just above, so the deeper call passes on the same ones.
      f->PropagateApps(true);
      f->SetInheritApps(true);
      f->SetInheritSubApps(true);
    }
  }
}

void TCustomQymFolder::PropagateTriggerFlags() {
  for (TCustomQymData* c = firstChild_; c; c = c->next_) {
    // Only folders are visited: their setters register the direct trigger items anew, which is how
    // the phrases are reached.
    if (TCustomQymFolder* f = c->AsFolder()) {
      f->SetDoAutotext(doAutotext_);
      f->SetDoShortcuts(doShortcuts_);
      f->PropagateTriggerFlags();
    }
  }
}

void TCustomQymFolder::SetTriggersEnabled(bool value) {
  SetDoAutotext(value);
  SetDoShortcuts(value);
  // Passes down the fields as they now stand, not `value`: if this folder refused the change, its
  // subfolders get its old switches.
  PropagateTriggerFlags();
}

void TCustomQymFolder::PropagatePermissions() {
  for (TCustomQymData* c = firstChild_; c; c = c->next_) {
    // Subfolders keep their owner; other items always have the owner of the folder they are in.
    if (!c->IsFolder()) c->Permissions().SetOwner(Permissions().SharedOwner());
    c->ChangePermissions(Identity(), Permissions().Lists());
    c->SetPermissionsEnabled(Permissions().Enabled());
    if (TCustomQymFolder* f = c->AsFolder()) {
      f->SetInheritAccess(inheritAccess_);
      // The deeper call uses the subfolder's own lists, so it has to come after they were changed.
      f->PropagatePermissions();
    }
  }
}

uint8_t TCustomQymFolder::ChangePermissions(const TUserIdentity& who, const TAccessLists& lists) {
  return ChangePermissionsTree(who, lists, false);
}

uint8_t TCustomQymFolder::ChangePermissionsTree(const TUserIdentity& who,
                                                const TAccessLists& lists, bool force) {
  const uint8_t code = TQymData::ChangePermissions(who, lists);
  // A refusal at the top leaves the whole branch as it was, and the code tells the caller why.
  if (code != pcAllowed) return code;
  for (TCustomQymData* c = firstChild_; c; c = c->next_) {
    if (TCustomQymFolder* f = c->AsFolder()) {
      // A subfolder whose rights still fit within the new ones keeps them, with everything below
      // it; `force` overrides that. Codes from deeper levels are not reported.
      if (force || f->Permissions().CheckNested(&Permissions()) != pcAllowed)
        f->ChangePermissionsTree(who, lists, force);
    } else {
      c->Permissions().SetOwner(Permissions().SharedOwner());
      c->ChangePermissions(who, lists);
    }
  }
  // Comes last, because it is worked out from the new rights and is passed down to subfolders
  // whose rights must be in place by then.
  SetWritable(CanWrite(true));
  return code;
}

bool TCustomQymFolder::IsHiddenInPopup() const {
  // Looks only at the folders above. The folder's own flag is tested separately by the callers.
  for (const TCustomQymFolder* p = Parent(); p; p = p->Parent())
    if (!p->showInPopup_) return true;
  return false;
}

void TCustomQymFolder::CheckSpecialDescription(TCustomQymData* item) {
  if (!item) return;
  if (TCustomQymFolder* f = item->AsFolder()) {
    const std::u16string lower = KeyLowerCase(f->Description());
    // Tests for the beginning of the lower-cased name, so "AutoCorrect entries" matches. A folder
    // is judged by this alone and not compared with the list below.
    if (lower.rfind(u"autocorr", 0) == 0 || lower.rfind(u"autokorr", 0) == 0)
      f->SetAllowExport(false);
    return;
  }
  for (const char16_t* special : kSpecialDescriptions) {
    // This comparison is exact, capitals included. A single match switches export off for the
    // folder that holds the item, and so for its subfolders too.
    if (item->Description() == special) {
      if (item->Parent()) item->Parent()->SetAllowExport(false);
      return;
    }
  }
}

std::u16string TCustomQymFolder::WrapWithFolderAdds(const TCustomQymData* item,
                                                    const std::u16string& text) {
  const TCustomQymFolder* p = item ? item->Parent() : nullptr;
  if (!p) return text;
  // The direct folder's texts are added in any case, those further up only while `inheritAdd_` is
  // set there. With "<" and ">" in the inner folder and "(" and ")" in an inheriting outer one,
  // "x" becomes "(<x>)". The first folder without the flag ends the walk.
  std::u16string result = p->leftAdd_ + text + p->rightAdd_;
  for (const TCustomQymFolder* a = p->Parent(); a && a->inheritAdd_; a = a->Parent())
    result = a->leftAdd_ + result + a->rightAdd_;
  return result;
}

// ------------------------------------------------------------------ search

TCustomQymData* TCustomQymFolder::FindFirstPhrase(const TCustomQymFolder* folder) {
  if (!folder) return nullptr;
  // Searches in list order and goes down into a subfolder before looking at its later siblings.
  // Variables count as phrases here.
  for (TCustomQymData* c = folder->firstChild_; c; c = c->next_) {
    if (c->IsPhrase() || c->IsVariable()) return c;
    if (const TCustomQymFolder* f = c->AsFolder())
      if (TCustomQymData* found = FindFirstPhrase(f)) return found;
  }
  return nullptr;
}

bool TCustomQymFolder::CollectByDescription(TCustomQymFolder* folder,
                                            const std::u16string& description,
                                            std::vector<TCustomQymData*>& list) {
  // The list is added to and not cleared first, so the answer is also true when it held entries
  // before the call.
  if (!folder) return !list.empty();
  if (folder->Description() == description) list.push_back(folder);
  for (TCustomQymData* c = folder->firstChild_; c; c = c->next_) {
    if (TCustomQymFolder* f = c->AsFolder())
      CollectByDescription(f, description, list);
    else if (c->Description() == description)
      list.push_back(c);
  }
  return !list.empty();
}

TCustomQymFolder* TCustomQymFolder::FindFolderByDescription(TCustomQymFolder* folder,
                                                            const std::u16string& description,
                                                            TCustomQymData* start) {
  if (!folder) return nullptr;
  // With `start` given, the search begins at that child and goes on through its later siblings,
  // and the folder itself is not considered. The deeper calls pass null, so that each subfolder is
  // tested by its own name.
  if (!start && folder->Description() == description) return folder;
  for (TCustomQymData* c = start ? start : folder->firstChild_; c; c = c->next_)
    if (TCustomQymFolder* f = c->AsFolder())
      if (TCustomQymFolder* found = FindFolderByDescription(f, description, nullptr)) return found;
  return nullptr;
}

TCustomQymData* TCustomQymFolder::FindInsertingPhrase(const std::u16string& name,
                                                      const TCustomQymData* exclude) const {
  for (TCustomQymData* c = firstChild_; c; c = c->next_) {
    if (const TCustomQymFolder* f = c->AsFolder()) {
      if (TCustomQymData* found = f->FindInsertingPhrase(name, exclude)) return found;
    } else if (c->IsPhrase() && c != exclude) {
      // Only a positive result counts as a find. `exclude` keeps a phrase from being reported as
      // inserting itself.
      if (FindInsertMacro(static_cast<const TQymPhrase*>(c)->Text(), name) > 0) return c;
    }
  }
  return nullptr;
}

void TCustomQymFolder::CollectPlainTexts(std::u16string& text) const {
  for (const TCustomQymData* c = firstChild_; c; c = c->next_) {
    if (const TCustomQymFolder* f = c->AsFolder()) {
      f->CollectPlainTexts(text);
    } else if (c->IsPhrase()) {
      const std::u16string& t = static_cast<const TQymPhrase*>(c)->Text();
      // A text is left out when it holds both "{#" and "}", wherever they stand; one of them alone
      // is still plain text. The return goes in front of each text, so "a", "{#x}" and "b" give a
      // return, "a", a return and "b".
      if (t.find(u"{#") == std::u16string::npos || t.find(u'}') == std::u16string::npos) {
        text += u'\r';
        text += t;
      }
    }
  }
}

void TCustomQymFolder::NewPhraseItemClick(IMenuEntry& entry) {
  if (MainFile())
    if (IMainFileEvents* events = MainFile()->Events()) events->OnNewPhraseFromClipboard(entry, *this);
}

// ------------------------------------------------------------------- views

void TCustomQymFolder::AddNewPhraseEntries() {
  // Both entries are inserted at the front, the separator second, so it stands above the
  // new-phrase entry. This has to happen before child entries exist, because UpdateMenuItem and
  // DeleteMenuItem expect these two at the end.
  IMenuEntry* menu = MenuItem();
  IMenuEntry* newPhrase = menu->InsertNew(0, TMenuEntryRole::NewPhrase);
  newPhrase->SetCaption(0, kNewPhraseFromClipboardCaption);
  newPhrase->SetData(this);
  newPhrase->SetVisible(writable_);
  IMenuEntry* separator = menu->InsertNew(0, TMenuEntryRole::Plain);
  separator->SetCaption(0, u"-");
  separator->SetVisible(writable_);
}

void TCustomQymFolder::AttachViews() {
  TCustomQymData::AttachViews();
  if (MenuItem() && HasNewPhraseEntries()) AddNewPhraseEntries();
  ResetMenuFilled();
}

bool TCustomQymFolder::MenusOnDemand() const {
  const TItemTreeContext* context = TreeContext();
  return context && context->menusOnDemand;
}

void TCustomQymFolder::FillMenu() {
  // Set before the loop, the flag makes later calls cheap until it is reset. Children that already
  // have an entry are skipped, so none appears twice.
  if (menuFilled_ || !MenuItem()) return;
  menuFilled_ = true;
  for (TCustomQymData* c = firstChild_; c; c = c->next_)
    if (!c->MenuItem()) c->CreateMenuItem();
}

void TCustomQymFolder::PrepareMenu() {
  FillMenu();
  if (!MenuItem()) return;
  // Direct subfolders are filled as well, so their submenus have content when they open. Deeper
  // levels wait until their own parent is prepared.
  for (TCustomQymData* c = firstChild_; c; c = c->next_)
    if (TCustomQymFolder* folder = c->AsFolder()) folder->FillMenu();
}

void TCustomQymFolder::CreateTreeNode() {
  TCustomQymData::CreateTreeNode();
  // Tree nodes are made for the whole branch at once, and only after the folder's own node, under
  // which they stand.
  for (TCustomQymData* c = firstChild_; c; c = c->next_) c->SetTreeVisible(true);
}

bool TCustomQymFolder::CreateMenuItem() {
  // A folder needs its own flag and those of all folders above it; otherwise it gets no entry, and
  // so its children get none through it.
  if (IsHiddenInPopup() || !showInPopup_) return false;
  if (!TCustomQymData::CreateMenuItem()) return false;
  MenuItem()->SetData(this);
  if (HasNewPhraseEntries()) AddNewPhraseEntries();
  ResetMenuFilled();
  // If the menu does not count as filled after the reset, the children are left to FillMenu.
  if (menuFilled_)
    for (TCustomQymData* c = firstChild_; c; c = c->next_) c->SetMenuVisible(true);
  return true;
}

void TCustomQymFolder::DeleteTreeNode() {
  // Last child first: the tree numbers a node's later siblings again when
  // the node goes, so a folder emptied from its front costs the square of
  // its children (a main file of 100,000 phrases took half a minute to
  // close); from its back, nothing is numbered again.
  for (TCustomQymData* c = lastChild_; c; c = c->prev_) c->SetTreeVisible(false);
  TCustomQymData::DeleteTreeNode();
}

void TCustomQymFolder::DeleteMenuItem() {
  if (IMenuEntry* menu = MenuItem()) {
    // Recognises the two extra entries by number: with 5 children shown, 7 entries pass the test
    // against 6, while 5 do not. They are the last two, so the last one is deleted twice.
    if (menu->Count() > childCount_ + 1 && writable_) {
      menu->DeleteEntry(menu->Entry(menu->Count() - 1));
      menu->DeleteEntry(menu->Entry(menu->Count() - 1));
    }
  }
  for (TCustomQymData* c = lastChild_; c; c = c->prev_) c->SetMenuVisible(false);
  TCustomQymData::DeleteMenuItem();
  ResetMenuFilled();
}

void TCustomQymFolder::UpdateMenuItem() {
  UpdateMenuColumns();
  IMenuEntry* menu = MenuItem();
  // Below, the entries are found by position alone, so a menu without room for both is left
  // untouched.
  if (!menu || !HasNewPhraseEntries() || menu->Count() < 2) return;
  IMenuEntry* last = menu->Entry(menu->Count() - 1);
  IMenuEntry* beforeLast = menu->Entry(menu->Count() - 2);
  last->SetVisible(writable_);
  beforeLast->SetVisible(writable_);
  last->SetCaption(0, kNewPhraseFromClipboardCaption);
}

// --------------------------------------------------------------- overrides

void TCustomQymFolder::AfterLoad() {
  // The rights have been read by now, so the flag that loading left behind is replaced by what
  // they allow. The tree context is used only where there is a main file.
  if (MainFile()) SetWritable(Permissions().CheckWriteFor(*TreeContext(), false) == pcAllowed);
  TQymData::AfterLoad();
}

void TCustomQymFolder::MenuItemClick(IMenuEntry& entry) { (void)entry; }

void TCustomQymFolder::MenuItemEvent(IMenuEntry& entry, TMouseButton button, TShiftState shift, int x, int y,
                                     bool& handled) {
  // A left click with Shift switches the triggers of the whole branch. It is reported as handled
  // and does not reach the base class.
  if (button == TMouseButton::Left && (shift & ssShift)) {
    SetTriggersEnabled(!GetTriggersEnabled());
    handled = true;
    return;
  }
  TQymData::MenuItemEvent(entry, button, shift, x, y, handled);
}

// Turning a folder pointer into an item pointer needs the complete class, which is known here.
TCustomQymData* TCustomQymData::ItemOf(TCustomQymFolder* folder) { return folder; }
const TCustomQymData* TCustomQymData::ItemOf(const TCustomQymFolder* folder) { return folder; }

void TCustomQymFolder::Relink(TCustomQymData* prev, TCustomQymData* next,
                              TCustomQymFolder* parent, TCustomQymFile* ownerFile,
                              bool moveViews) {
  // Comes first, because the owner file it sets is the one then handed to everything below.
  TQymData::Relink(prev, next, parent, ownerFile, moveViews);
  // The moved folder's items are now stored by the file it moved into.
  if (!IsFile()) SetOwnerFileBelow(OwnerFile());
}

void TCustomQymFolder::Assign(const TCustomQymData* source) {
  if (!source || source == this) return;
  // A source that is no folder is ignored by this step, and the base class still copies the rest.
  CopyOptions(source);
  TQymData::Assign(source);
}

bool TCustomQymFolder::IsWritable() const {
  if (!CanWrite(false)) return false;
  // Stricter than CanWrite: a single item anywhere below that refuses writing makes the whole
  // folder count as not writable.
  for (const TCustomQymData* c = firstChild_; c; c = c->next_)
    if (!c->IsWritable()) return false;
  return true;
}

bool TCustomQymFolder::CanDelete() const {
  if (!TQymData::CanDelete()) return false;
  // Deleting a folder takes its contents along, so one item that may not be deleted protects all
  // folders above it.
  for (const TCustomQymData* c = firstChild_; c; c = c->next_)
    if (!c->CanDelete()) return false;
  return true;
}

bool TCustomQymFolder::InheritsAutotextOptions() const {
  // A direct item needs only what the base class asks, but for a subfolder the parent must also
  // pass its options on to subfolders.
  return TQymData::InheritsAutotextOptions() && Parent()->InheritSubs();
}

bool TCustomQymFolder::InheritsApps() const {
  return TQymData::InheritsApps() && Parent()->InheritSubApps();
}

void TCustomQymFolder::BeforeDestruction() {
  // The main file must drop the folder from its tool bars before the folder is gone. The flags are
  // tested too, since a tool bar may be owed without having been created.
  if (toolbar_ || toolbarShown_ || toolbarDirty_) {
    toolbar_.reset();
    if (MainFile()) MainFile()->RemoveToolbar(this);
  }
  clearing_ = true;
  // Tree nodes and menu entries go first, because both walk the child list that DestroyChildren
  // then empties.
  DeleteTreeNode();
  DeleteMenuItem();
  DestroyChildren();
  clearing_ = false;
  TQymData::BeforeDestruction();
}

}  // namespace qym
