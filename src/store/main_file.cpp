/*
 * Runs the root file of an item tree and passes file-wide work on to the files directly below it.
 * Saving, reverting, write requests, statistics and the offline state go through the root's own
 * TCustomQymFile part and through its child files. The root also holds what the tree shares: the
 * context with the views and event sink, the trigger index, the slots of the automatic lists, the
 * tool bar folders and the files waiting for a server. Those are plain pointers to items the tree
 * owns, so removing an item has to clear its entry too. For discovery, a waiting file sets an
 * event, a thread asks, and ServerFound takes the answer, asks the user if needed and moves the
 * first waiting file.
 */
#include "base/wide_strings.h"
#include "store/main_file.h"

#include <algorithm>
#include <iterator>

#include "base/file_system.h"
#include "base/wide_case.h"
#include "services/process_folders.h"
#include "store/extended_file.h"
#include "store/file_link_port.h"
#include "store/item_text.h"
#include "store/server_session.h"
#include "store/store_errors.h"

namespace qym {
namespace {

// An empty path matches only another empty one and is not expanded. Paths are compared as written
// first; expansion is tried only when that fails, so a relative name and its full form count as
// the same file.
bool SamePath(const std::u16string& a, const std::u16string& b) {
  if (a.empty() || b.empty()) return a == b;
  if (WideSameText(a, b)) return true;
  return WideSameText(WideExpandFileName(a), WideExpandFileName(b));
}

}  // namespace

// The base is built with this object as its own main file and without a parent, at a time when
// context_ does not exist yet. The owner, tree node and menu item are therefore set in the body,
// once the members are ready.
TQymMainFile::TQymMainFile(IDataTree* tree, IMenuEntry* trayRoot, IMenuEntryFactory* menuFactory,
                           IHotkeyWindow* hotkeyWindow, const TUserIdentity& identity)
    : TCustomQymFile(ikMainFile, this, nullptr, StoreText(txtMainFileDescription),
                     TSharedText(identity.User)),
      context_{identity, TSharedText(identity.User), tree, menuFactory},
      trayRoot_(trayRoot),
      triggerIndex_(hotkeyWindow) {
  Permissions().SetOwner(context_.userName);
  if (tree) SetTreeNodeRaw(tree->AddChild(nullptr, this));
  SetMenuItemRaw(trayRoot_);
}

void TQymMainFile::AttachViews(IDataTree* tree, IMenuEntry* trayRoot, IMenuEntryFactory* menuFactory,
                               IHotkeyWindow* hotkeyWindow) {
  // The context is filled before the walk, because items reach the tree and the menu factory
  // through TreeContext, which hands out this same object.
  context_.tree = tree;
  context_.menuFactory = menuFactory;
  trayRoot_ = trayRoot;
  SetMenuItemRaw(trayRoot_);
  if (tree) AttachTreeNodes([](TCustomQymData& item) { item.AttachViews(); });
  triggerIndex_.SetHotkeyWindow(hotkeyWindow);
  // Within an update the rebuild is left to the EndUpdate that closes it.
  if (!toolbars_.empty() && !triggerIndex_.IsUpdating()) RebuildToolbars();
}

void TQymMainFile::AttachTree(IDataTree* tree) {
  // Only a first tree is taken: once the context has one, a second call changes nothing, so the
  // nodes are not made twice.
  if (!tree || context_.tree) return;
  context_.tree = tree;
  AttachTreeNodes([](TCustomQymData& item) { item.AttachTreeNode(); });
}

template <class Attach>
void TQymMainFile::AttachTreeNodes(Attach attach) {
  IDataTree* tree = context_.tree;
  TTreeUpdate update(tree);
  SetTreeNodeRaw(tree->AddChild(nullptr, this));
  // Depth first, each item after its parent and its earlier siblings: a
  // node goes in as the last child of its parent's, as in a load. An item
  // the user may not read gets no node, nor does anything below it. A node
  // made here is drawn from its item when the tree first shows it: there
  // is nothing to invalidate. The walk goes forward along the links, as
  // the items were made, and needs no list of its own.
  TCustomQymData* item = FirstChild();
  while (item) {
    // Stays null unless the walk goes down into a folder. With children A (holding A1) and B, the
    // order is A, A1, B: A1 has no next sibling, so the climb reaches A and takes its next, B. The
    // climb ends at this file, whose own siblings are not entered.
    TCustomQymData* next = nullptr;
    if (item->CanRead()) {
      attach(*item);
      // An item that has no node after the call is not entered, since its children would have no
      // parent node to hang from.
      if (item->TreeNode())
        if (const TCustomQymFolder* folder = item->AsFolder()) next = folder->FirstChild();
    }
    // Else the next sibling of the item or of its nearest ancestor that
    // has one, below this file.
    for (TCustomQymData* up = item; !next && up; up = up->Parent() == this ? nullptr : up->Parent())
      next = up->Next();
    item = next;
  }
}

// Hands over the deferred files that are still direct children, in the order they were deferred,
// and empties the list. The stored pointers are only compared with the children, not followed, so
// an entry whose file has gone since then is dropped without touching it.
std::vector<TCustomQymFile*> TQymMainFile::TakeDeferredFiles() {
  std::vector<TCustomQymFile*> kept;
  for (TCustomQymFile* file : deferredFiles_)
    for (TCustomQymData* c = FirstChild(); c; c = c->Next())
      if (c == file) {
        kept.push_back(file);
        break;
      }
  deferredFiles_.clear();
  return kept;
}

// Null for an item that belongs to no main file, so callers must test the result.
const TItemTreeContext* TCustomQymData::TreeContext() const { return mainFile_ ? &mainFile_->Context() : nullptr; }

// The teardown runs here, while the object is still a whole TQymMainFile: in the base destructor
// the overrides would no longer be reached and the index, lists and context would already be gone.
TQymMainFile::~TQymMainFile() { TearDownTree(); }

void TQymMainFile::TearDownTree() {
  if (torndown_) return;
  // Set before the work starts, so that a second call, from the destructor or from within the
  // teardown itself, returns at once.
  torndown_ = true;
  BeforeDestruction();
}

void TQymMainFile::BeforeDestruction() {
  // Discovery stops first, so that no thread is still looking for servers for files that are about
  // to go.
  StopDiscovery();
  SaveMovesBeforeClosing();
  // The main file saves first, then each included file as it goes.
  CloseFile();
  // The index points at items without owning them, so it is emptied while they still exist.
  triggerIndex_.RemoveItems([](const TQymData*) { return true; });
  {
    // Every node goes: in one update of the tree. Outside one, each
    // deleted node would have the tree measured again and its view
    // validated anew, for every item of the file.
    TTreeUpdate update(context_.tree);
    TCustomQymFile::BeforeDestruction();
  }
  // The items behind these pointers went with the tree; clearing the slots makes List return null
  // from here on.
  std::fill(std::begin(lists_), std::end(lists_), nullptr);
  serverSearchList_.clear();
  toolbars_.clear();
}

TItemPtr TQymMainFile::NewFileItem(TQymItemKind kind, TCustomQymFolder* parent,
                                   const std::u16string& description, std::u16string_view owner) {
  // Only the two file kinds are made here, with this object as their main file; another kind gives
  // an empty pointer. Ownership passes from the unique_ptr to the returned TItemPtr.
  if (kind == ikFile) {
    auto file = std::make_unique<TQymFile>(this, parent, description, TSharedText(owner));
    return TItemPtr(file.release());
  }
  if (kind == ikExtendedFile) {
    auto list = std::make_unique<TExtendedFile>(this, parent, description, TSharedText(owner));
    return TItemPtr(list.release());
  }
  return {};
}

// --------------------------------------------------------- automatic lists

TExtendedFile* TQymMainFile::List(int kind) const {
  // Null has two meanings for the caller: the number is out of range, or that list does not exist
  // at present.
  return kind >= 0 && kind < kExtendedListCount ? lists_[kind] : nullptr;
}

bool TQymMainFile::ListEnabled(int kind) const {
  return kind >= 0 && kind < kExtendedListCount && listEnabled_[kind];
}

void TQymMainFile::CreateList(int kind) {
  // The titles of the lists lie in a row from txtDefaultAutomaticList in the order of the kinds,
  // so a new kind needs its text at the matching place.
  TCustomQymData* item = InsertNew(nullptr, ikExtendedFile, StoreText(txtDefaultAutomaticList + kind), UserName());
  auto* list = dynamic_cast<TExtendedFile*>(item);
  // Catches both a refused insertion, which gives null, and an item of another type. The slot then
  // stays empty, and SetListEnabled tries again when it is next called with true.
  if (!list) return;
  lists_[kind] = list;
  if (kind == elAutocorrect) {
    list->SetClearOnExit(false);
    list->SetMaxCount(9999);
  }
  // The folder and the name are joined as they are, so DocumentsDir must end in a separator. The
  // event comes last, so that its receiver finds the list with its limits and location set.
  list->SetSource(DocumentsDir() + ExtendedListFileName(kind), u"", lkLocal, u"");
  if (IMainFileEvents* events = context_.events) events->OnListCreated(kind, *list);
}

void TQymMainFile::SetListEnabled(int kind, bool value) {
  // `kind` indexes the arrays below, so a number out of range is ignored.
  if (kind < 0 || kind >= kExtendedListCount) return;
  const bool changed = listEnabled_[kind] != value;
  listEnabled_[kind] = value;
  if (value && !lists_[kind]) {
    CreateList(kind);
  } else if (!value && lists_[kind]) {
    DeleteChild(lists_[kind]);
    // DeleteChild clears the slot when it succeeds; this also clears it when the list was no
    // longer a child and the call returned false.
    lists_[kind] = nullptr;
  }
  // Switching a list off erases its saved content and backup, even if no list was in memory. It
  // comes after the removal, so a file written while the list goes is deleted too. Without a
  // documents folder the name would be relative and the deletion would hit the current directory,
  // hence the test.
  if (!value && !DocumentsDir().empty()) {
    const std::u16string file = DocumentsDir() + ExtendedListFileName(kind);
    WideDeleteFile(file);
    WideDeleteFile(file + u".bak");
  }
  // The lists are not part of the main file's document: only a changed
  // switch marks it, so that the start (which switches the lists as the
  // settings say) does not rewrite the file and turn its backup over.
  if (changed) SetModified(true);
}

bool TQymMainFile::DeleteChild(TCustomQymData* item) {
  for (int kind = 0; kind < kExtendedListCount; ++kind) {
    // A null item must be skipped here, since it would equal the empty slot of a list that is
    // switched off.
    if (!item || item != lists_[kind]) continue;
    if (!HasChild(item)) return false;
    // Cleared before the event and before the item is freed, so that a receiver calling List gets
    // null and not a pointer to a dying list.
    lists_[kind] = nullptr;
    if (!Clearing() && context_.events) context_.events->OnListRemoved(kind);
    // A list goes whatever the rights of the main file.
    FreeChild(item);
    ScheduleToolbarUpdate();
    return true;
  }
  return TCustomQymFile::DeleteChild(item);
}

template <class Action>
void TQymMainFile::ForEachChildFile(Action action) {
  for (TCustomQymData* c = FirstChild(); c;) {
    // Read before the action runs, so the action may remove the file it is given. It must not
    // remove the sibling after it.
    TCustomQymData* next = c->Next();
    if (TCustomQymFile* file = c->AsFile()) action(*file);
    c = next;
  }
}

// -------------------------------------------------------------------- views

bool TQymMainFile::CreateMenuItem() {
  ResetMenuFilled();
  // The children are shown now only if the menu still counts as filled after the reset.
  if (MenuFilled())
    for (TCustomQymData* c = FirstChild(); c; c = c->Next()) c->SetMenuVisible(true);
  return true;
}

void TQymMainFile::DeleteMenuItem() {
  for (TCustomQymData* c = FirstChild(); c; c = c->Next()) c->SetMenuVisible(false);
  ResetMenuFilled();
}

void TQymMainFile::SetMenusOnDemand(bool value) {
  if (value == context_.menusOnDemand) return;
  context_.menusOnDemand = value;
  ResetMenuFilled();
}

void TQymMainFile::SetShowShortcutInMenu(bool value) {
  if (value == showShortcutInMenu_) return;
  showShortcutInMenu_ = value;
  RefreshMenuItems(this);
}

void TQymMainFile::SetShowAutotextInMenu(bool value) {
  if (value == showAutotextInMenu_) return;
  showAutotextInMenu_ = value;
  RefreshMenuItems(this);
}

// Updates the entries of all items below the folder, each folder's own entry before those inside
// it. The folder's entry itself is left alone and the pointer must not be null.
void TQymMainFile::RefreshMenuItems(TCustomQymFolder* folder) {
  for (TCustomQymData* c = folder->FirstChild(); c; c = c->Next()) {
    c->UpdateMenuItem();
    if (TCustomQymFolder* f = c->AsFolder()) RefreshMenuItems(f);
  }
}

// ------------------------------------------------------------------ indexes

void TQymMainFile::BeginUpdate() {
  triggerIndex_.BeginUpdate();
  if (IDataTree* tree = context_.tree) tree->BeginUpdate();
}

void TQymMainFile::EndUpdate() {
  // The index leaves the update first, so that IsUpdating tells whether this was the outermost
  // pair. With two nested pairs the first EndUpdate rebuilds nothing and the second rebuilds the
  // tool bars once. The tree is released last and so stays frozen during the rebuild.
  triggerIndex_.EndUpdate();
  if (!triggerIndex_.IsUpdating() && !toolbars_.empty()) RebuildToolbars();
  if (IDataTree* tree = context_.tree) tree->EndUpdate();
}

void TQymMainFile::LookupAutotext(std::u16string_view text, std::vector<const TStringData*>& list,
                                  bool clear, bool withLonger) const {
  triggerIndex_.LookupAutotext(text, list, clear, withLonger);
}

void TQymMainFile::FindAllByAutotext(std::u16string_view text, std::vector<TQymData*>& list,
                                     bool clear) const {
  // This test comes before the clearing: an empty text leaves the list as it was, even with
  // `clear` set.
  if (text.empty()) return;
  if (clear) list.clear();
  // The index collects untyped pointers, so the list is copied over and only what was added comes
  // back. With 2 items in the list and 3 hits, `before` is 2, `data` ends with 5 entries, and
  // those at 2 to 4 are appended.
  std::vector<void*> data(list.begin(), list.end());
  const size_t before = data.size();
  triggerIndex_.AutotextIndex().CollectData(text, data);
  for (size_t i = before; i < data.size(); ++i) list.push_back(static_cast<TQymData*>(data[i]));
}

TQymData* TQymMainFile::FindByAutotext(std::u16string_view text) const {
  if (text.empty()) return nullptr;
  std::vector<TQymData*> list;
  FindAllByAutotext(text, list, true);
  return list.empty() ? nullptr : list.front();
}

void TQymMainFile::FindByShortcut(TExShortcut shortcut, std::vector<TQymData*>& list) const {
  // Shortcut 0 stands for none and returns before the clearing, so a list that is used again keeps
  // its old entries.
  if (shortcut == 0) return;
  list.clear();
  std::vector<void*> data;
  triggerIndex_.ShortcutIndex().CollectData(shortcut, data);
  for (void* item : data) list.push_back(static_cast<TQymData*>(item));
}

void TQymMainFile::GetAutotextList(std::vector<std::u16string>& strings) const {
  triggerIndex_.AutotextIndex().GetKeys(strings);
}

// ---------------------------------------------------------- files and rights

bool TQymMainFile::IsSourceFree(const std::u16string& text, TQymLocationKind kind,
                                const TCustomQymFile* except) const {
  // Only files of the same location kind can clash. Servers and paths are compared by their text
  // rules, addresses of web files exactly. `except` lets a file keep its own location without
  // clashing with itself.
  auto uses = [&](const TCustomQymFile& file) {
    if (&file == except || file.LocationKind() != kind) return false;
    switch (kind) {
      case lkServer: return WideSameText(file.Server(), text);
      case lkWeb: return file.Url() == text;
      default: return SamePath(file.FileName(), text);
    }
  };
  if (uses(*this)) return false;
  for (const TCustomQymData* c = FirstChild(); c; c = c->Next())
    if (const TCustomQymFile* file = c->AsFile(); file && uses(*file)) return false;
  return true;
}

// The value is a proposal that the network files can veto: with true, a local root and one network
// child that is not configurable, the result is false. Local child files have no say. The event is
// sent even if nothing changed.
void TQymMainFile::SetConfigurable(TCustomQymFile*, bool value) {
  configurable_ = value;
  if (IsNetworkFile()) configurable_ = configurable_ && IsConfigurable();
  for (const TCustomQymData* c = FirstChild(); c && configurable_; c = c->Next())
    if (const TCustomQymFile* file = c->AsFile(); file && file->IsNetworkFile() && !file->IsConfigurable())
      configurable_ = false;
  if (IMainFileEvents* events = context_.events) events->OnRightsChanged(anyWritable_, IsConfigurable());
}

// True is taken as it is, while false only leads to a new look: the flag stays true as long as the
// root or one direct child file can be written.
void TQymMainFile::SetAnyWritable(TCustomQymFile*, bool value) {
  anyWritable_ = value || !IsReadOnly();
  for (const TCustomQymData* c = FirstChild(); c && !anyWritable_; c = c->Next())
    if (const TCustomQymFile* file = c->AsFile(); file && !file->IsReadOnly()) anyWritable_ = true;
  if (IMainFileEvents* events = context_.events) events->OnRightsChanged(anyWritable_, configurable_);
}

bool TQymMainFile::HasWritableFile() const {
  if (!IsReadOnly()) return true;
  // Automatic lists are files too, but of another kind, and being writable they would otherwise
  // make a read-only set look editable.
  for (const TCustomQymData* c = FirstChild(); c; c = c->Next())
    if (c->Kind() == ikFile && !c->AsFile()->IsReadOnly()) return true;
  return false;
}

bool TQymMainFile::HasUnsavedEdits() const {
  if (Modified()) return true;
  // Unsaved entries in the automatic lists do not count here; only the root and its included files
  // do.
  for (const TCustomQymData* c = FirstChild(); c; c = c->Next())
    if (c->Kind() == ikFile && c->AsFile()->Modified()) return true;
  return false;
}

void TQymMainFile::FileLoaded(TCustomQymFile& file) {
  if (IMainFileEvents* events = context_.events) events->OnLoaded(file);
  // Comes after the event, so that changes its receivers make to the file do not count as edits
  // either.
  file.SetModified(false);
}

// Tries the files one after another and throws once at the end, so one failure does not keep the
// others from being saved. The exception carries the messages, one per failed attempt, and the
// files concerned.
void TQymMainFile::Flush(bool includeLists) {
  std::vector<TFileNotSaved> notSaved;
  std::string messages;
  // The files a failed save left unsaved: the file and those saved in one
  // step with it (`FlushTogether`), which are not tried again.
  std::vector<const TCustomQymFile*> failed;
  const auto flush = [&](TCustomQymFile& file) {
    if (std::find(failed.begin(), failed.end(), &file) != failed.end()) return;
    try {
      file.Flush();
    } catch (const std::exception& e) {
      if (!messages.empty()) messages += "\r\n";
      messages += e.what();
      for (TCustomQymFile* member : MoveGroupOf(file)) {
        failed.push_back(member);
        // The file that failed is listed in any case, the rest of its group only if edits are
        // still pending. If A fails in a group with B, still modified, and C, unmodified, then A
        // and B are listed with the same message, and all three are skipped later.
        if (member == &file || member->Modified()) notSaved.push_back({member->FileName(), e.what()});
      }
    }
  };
  flush(*this);
  ForEachChildFile([&](TCustomQymFile& file) {
    if (includeLists || file.Kind() != ikExtendedFile) flush(file);
  });
  if (!notSaved.empty()) throw EPhraseFilesNotSaved(messages, std::move(notSaved));
}

bool TQymMainFile::RequestWrite() {
  // The tool bars stay closed until EndModification shows them again, so each call needs its
  // counterpart, even when the result is false.
  HideFloatingToolbars();
  const bool granted = TCustomQymFile::RequestWrite();
  ForEachChildFile([](TCustomQymFile& file) { file.RequestWrite(); });
  // The answer is that of the root alone; a child file that gets no write access does not change
  // it.
  return granted;
}

void TQymMainFile::EndModification() {
  TCustomQymFile::EndModification();
  ForEachChildFile([](TCustomQymFile& file) { file.EndModification(); });
  ShowFloatingToolbars();
}

void TQymMainFile::Revert() {
  ForEachChildFile([](TCustomQymFile& file) {
    if (file.Kind() != ikExtendedFile) file.Revert();
  });
  TCustomQymFile::Revert();
}

void TQymMainFile::SetStatistics(int32_t count, double value) {
  TCustomQymFile::SetStatistics(count, value);
  ForEachChildFile([&](TCustomQymFile& file) { file.SetStatistics(count, value); });
}

void TQymMainFile::SetOffline(bool value) {
  // The root's own state changes first, because the two search calls below read Offline() to
  // decide about the event.
  TCustomQymFile::SetOffline(value);
  ForEachChildFile([&](TCustomQymFile& file) { file.SetOffline(value); });
  if (value) {
    StopDiscovery();
    // StopDiscovery leaves the event set to wake its thread; this call resets it, since the root
    // is offline by now.
    StopServerSearchIfIdle();
  } else {
    StartDiscovery();
    StartServerSearch();
  }
}

bool TQymMainFile::SetSource(const std::u16string& fileName, const std::u16string& server,
                             TQymLocationKind kind, const std::u16string& url) {
  const std::u16string_view newName = WideTrim(fileName);
  const std::u16string_view oldName = WideTrim(FileName());
  // Must run before the base call, which replaces the old location. Going from one local name to a
  // different one marks the location as changed; a first name, with the old one still empty, does
  // not. A network root is marked as soon as it is given a file name.
  if ((kind == lkLocal && !newName.empty() && !oldName.empty() && !WideSameText(newName, oldName)) ||
      (IsNetworkFile() && !newName.empty()))
    SetLocationChanged(true);
  return TCustomQymFile::SetSource(fileName, server, kind, url);
}

void TQymMainFile::Clear() {
  // The lists stay through the clearing and are read again from their
  // files afterwards; those that clear on exit keep what they hold in
  // memory.
  TItemPtr kept[kExtendedListCount];
  // Read before the base call. A call made while a clear is already running leaves the lists
  // alone: the outer call has taken them out and puts them back.
  const bool reentered = Clearing();
  if (!reentered) {
    for (int kind = 0; kind < kExtendedListCount; ++kind) {
      TExtendedFile* list = lists_[kind];
      if (!list) continue;
      // A failed save is logged and the list is still taken out; otherwise the base call would
      // clear it along with the other children.
      try {
        list->Flush();
      } catch (const std::exception& e) {
        Log(u"SaveToFile: " + UTF8ToWideString(e.what()), flListSaveFailed);
      }
      kept[kind] = ExtractChild(list);
      lists_[kind] = nullptr;
    }
  }
  TCustomQymFile::Clear();
  for (int kind = 0; kind < kExtendedListCount; ++kind) {
    // A list returns only if it is still switched on and its slot was not filled meanwhile. One
    // that does not return is freed with `kept` when the function ends.
    if (!kept[kind] || !listEnabled_[kind] || lists_[kind]) continue;
    // Taken before the insertion, which takes over the item and can leave `kept[kind]` empty.
    auto* list = static_cast<TExtendedFile*>(kept[kind].get());
    if (!InsertAfter(nullptr, kept[kind], false)) continue;
    lists_[kind] = list;
    // If reading fails, the list stays in the tree and is announced all the same, so that List and
    // the event's receivers agree.
    try {
      list->Load();
    } catch (const std::exception& e) {
      Log(UTF8ToWideString(e.what()), flInfo);
    }
    if (IMainFileEvents* events = context_.events) events->OnListCreated(kind, *list);
  }
  Permissions().SetAll();
  ResetFolderOptions();
  SetToolbarFile({});
  LoadAutoModes(bmDefault, bmDefault);
  LoadOutputOptions(true, true, false, false);
  LoadApps({}, {}, true);
  LoadLeftChars(StoreValues().CharsBefore.str());
  LoadRightChars(StoreValues().CharsAfter.str());
}

void TQymMainFile::IncItemCount(int32_t n) {
  TCustomQymFile::IncItemCount(n);
  // The count itself is kept up to date during loading and clearing; only the event is held back,
  // which could otherwise fire again and again as items come and go.
  if (!Loading() && !Clearing() && context_.events) context_.events->OnCountChanged(*this);
}

void TQymMainFile::DecItemCount(int32_t n) {
  TCustomQymFile::DecItemCount(n);
  if (!Loading() && !Clearing() && context_.events) context_.events->OnCountChanged(*this);
}

// ---------------------------------------------------------- tool bars

void TQymMainFile::AddToolbar(TCustomQymFolder* folder) {
  if (!folder) return;
  Log(u"AddToolbar: " + folder->Description(), flTrace);
  // A folder is entered once, so that adding it again does not have it closed, shown or rebuilt
  // twice.
  if (std::find(toolbars_.begin(), toolbars_.end(), folder) == toolbars_.end())
    toolbars_.push_back(folder);
}

// Must be called before a folder is freed: the loops over toolbars_ follow these pointers. A
// folder that is not in the list is no error.
void TQymMainFile::RemoveToolbar(TCustomQymFolder* folder) {
  toolbars_.erase(std::remove(toolbars_.begin(), toolbars_.end(), folder), toolbars_.end());
}

void TQymMainFile::HideFloatingToolbars() {
  Log(u"HideFloatingPopups", flTrace);
  toolbarsVisible_ = false;
  // The loop runs over a copy because closing a tool bar may lead back to AddToolbar or
  // RemoveToolbar, which would invalidate the iterators. The other loops that close, show or
  // rebuild tool bars copy the list for the same reason.
  for (TCustomQymFolder* folder : std::vector<TCustomQymFolder*>(toolbars_))
    if (IToolbarMenu* toolbar = folder->Toolbar()) toolbar->Close(3);
}

void TQymMainFile::HideFloatingSubmenus() {
  Log(u"HideFloatingSUBPopups", flTrace);
  for (TCustomQymFolder* folder : std::vector<TCustomQymFolder*>(toolbars_))
    if (IToolbarMenu* toolbar = folder->Toolbar()) toolbar->Close(0);
}

void TQymMainFile::ShowFloatingToolbars() {
  Log(u"ShowFloatingPopups", flTrace);
  toolbarsVisible_ = true;
  for (TCustomQymFolder* folder : std::vector<TCustomQymFolder*>(toolbars_))
    if (IToolbarMenu* toolbar = folder->Toolbar(); toolbar && !toolbar->Shown())
      toolbar->PopupAt(folder->ToolbarX(), folder->ToolbarY(), 0);
}

bool TQymMainFile::IsToolbarMenu(std::uintptr_t window) const {
  // Without this test, a tool bar that has no window yet and reports 0 would match.
  if (!window) return false;
  for (const TCustomQymFolder* folder : toolbars_)
    if (const IToolbarMenu* toolbar = folder->Toolbar(); toolbar && toolbar->Window() == window) return true;
  return false;
}

void TQymMainFile::RebuildToolbars() {
  // A main file without windows yet (loaded on a thread of its own) makes
  // its tool bars once it has them.
  if (!context_.menuFactory) return;
  Log(u"UpdateToolbars", flTrace);
  for (TCustomQymFolder* folder : std::vector<TCustomQymFolder*>(toolbars_))
    if (folder->ToolbarDirty()) folder->CreateToolbar();
}

// --------------------------------------------------------------- discovery

void TQymMainFile::StartDiscovery() {
  if (discoveryThread_) return;
  // A thread that was stopped left the event set; the new one asks only
  // while a file waits.
  StopServerSearchIfIdle();
  // If no starter is registered, discoveryThread_ stays empty and a later call tries again.
  if (const auto& starter = StoreCallbacks().DiscoveryStarter)
    discoveryThread_ = starter(*this, listenUDPPort_, serverUDPPort_);
}

void TQymMainFile::StopDiscovery() {
  // Set before Stop, so that a thread waiting on the event wakes up and can end. The event stays
  // set afterwards, which StartDiscovery puts right.
  discoveryEvent_->Set();
  if (!discoveryThread_) return;
  discoveryThread_->Stop();
  discoveryThread_.reset();
}

void TQymMainFile::SetNetworkEnabled(bool value) {
  if (value == networkEnabled_) return;
  networkEnabled_ = value;
  if (value)
    StartDiscovery();
  else
    StopDiscovery();
  ForEachChildFile([&](TCustomQymFile& file) {
    // Saving and loading share one try block: if the save fails, the load is skipped and the edits
    // stay in memory. A failure concerns only its own file, and the loop goes on with the next.
    try {
      // A reload reads the file from its location: edits not yet saved
      // there are saved first.
      if (file.LocationKind() == lkLocal) file.Flush();
      file.Load();
    } catch (const std::exception& e) {
      Log(UTF8ToWideString(e.what()), flInfo);
    }
  });
}

void TQymMainFile::SetUDPPorts(int listenPort, int serverPort) {
  if (listenPort == listenUDPPort_ && serverPort == serverUDPPort_) return;
  listenUDPPort_ = listenPort;
  serverUDPPort_ = serverPort;
  // A running thread was given its ports when it started, so it has to be replaced for new ones to
  // take effect. While the network is off or the root is offline, the ports are only stored for
  // the next start.
  if (discoveryThread_) {
    discoveryThread_->Stop();
    discoveryThread_.reset();
  }
  if (networkEnabled_ && !Offline()) {
    // The new thread begins with the event reset; StartServerSearch sets it again only if files
    // are waiting.
    discoveryEvent_->Reset();
    StartDiscovery();
    StartServerSearch();
  }
}

// A local root whose location was changed no longer waits for a server, while a network root keeps
// its place in the search. Setting false puts the root back, if it passes the tests of
// AddToServerSearch.
void TQymMainFile::SetLocationChanged(bool value) {
  locationChanged_ = value;
  if (!value)
    AddToServerSearch(this);
  else if (!IsNetworkFile())
    RemoveFromServerSearch(this);
}

void TQymMainFile::AddToServerSearch(TCustomQymFile* file) {
  // Only a file that is not connected and may look for its server by itself can wait.
  if (!file || file->Connected() || !file->AutoFind()) return;
  if (std::find(serverSearchList_.begin(), serverSearchList_.end(), file) != serverSearchList_.end())
    return;
  serverSearchList_.push_back(file);
  discoveryEvent_->Set();
}

void TQymMainFile::RemoveFromServerSearch(TCustomQymFile* file) {
  const auto it = std::find(serverSearchList_.begin(), serverSearchList_.end(), file);
  if (it == serverSearchList_.end()) return;
  serverSearchList_.erase(it);
  // The event stays set while other files still wait.
  if (serverSearchList_.empty()) discoveryEvent_->Reset();
}

void TQymMainFile::StartServerSearch() {
  if (networkEnabled_ && !Offline() && !serverSearchList_.empty()) discoveryEvent_->Set();
}

void TQymMainFile::StopServerSearchIfIdle() {
  // The exact opposite of the condition in StartServerSearch, so calling either one at the wrong
  // moment does no harm.
  if (serverSearchList_.empty() || !networkEnabled_ || Offline()) discoveryEvent_->Reset();
}

namespace {

// The host a server location names, in small letters ("" for none).
std::string HostOf(const std::u16string& server) {
  std::string host = ParseServerAddress(WideStringToUTF8(server)).Host;
  // Changes only the ASCII capitals, so "Server1" becomes "server1", and leaves the other bytes of
  // the UTF-8 text as they are.
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return host;
}

}  // namespace

// Handles one answer for one file, the first in the waiting list; the others wait for later
// answers. Exceptions end here in the log and do not reach the caller.
void TQymMainFile::ServerFound(const std::u16string& address, TAnswerForm form, const std::u16string& sender) {
  try {
    // An answer that comes while the user is asked about another waits
    // for the next question.
    if (askingAboutServer_) return;
    IMainFileEvents* events = context_.events;
    if (serverSearchList_.empty()) {
      StopServerSearchIfIdle();
      return;
    }
    if (Offline()) return;
    const std::u16string server(WideTrim(address));
    if (server.empty()) return;
    // An address that the root or a child network file already uses, port included, needs no move.
    // The comparison is exact, so the same host with a new port gets past it and is then taken
    // without a question.
    if (Server() == server && IsNetworkFile()) return;
    for (const TCustomQymData* c = FirstChild(); c; c = c->Next())
      if (const TCustomQymFile* file = c->AsFile(); file && file->Server() == server && file->IsNetworkFile())
        return;
    // Files that can no longer use a server leave the list. A local main
    // file whose location the user never chose stays: discovery moves it.
    auto cannotUse = [&](const TCustomQymFile* file) {
      if (file->Connected() || !file->AutoFind()) return true;
      if (file != this) return !file->IsNetworkFile();
      return !IsNetworkFile() && locationChanged_;
    };
    serverSearchList_.erase(
        std::remove_if(serverSearchList_.begin(), serverSearchList_.end(), cannotUse),
        serverSearchList_.end());
    if (serverSearchList_.empty()) return;
    TCustomQymFile* first = serverSearchList_.front();
    // The host the file already uses is the user's choice: its answer may
    // give another port. Another host must have answered this program's
    // own question, and the user must agree.
    const bool sameHost = !first->Server().empty() && HostOf(first->Server()) == HostOf(server);
    if (!sameHost && form == TAnswerForm::Untokened) {
      Log(u"Discovery answer without its question's token ignored: " + server + u" (from " + sender + u")", flInfo);
      return;
    }
    // A refused server is remembered by name for as long as this object lives, so that its
    // repeated answers do not bring the question up again.
    const std::u16string name = ServerNameOf(server);
    if (!sameHost && std::find(declinedServers_.begin(), declinedServers_.end(), name) != declinedServers_.end())
      return;
    if (events) events->OnServerFound(address);
    if (!sameHost) {
      // The flag is lowered on both ways out, the exception included; if it stayed up, later
      // answers would be dropped at the top. Without an event sink `agreed` stays false, so a new
      // host is refused.
      askingAboutServer_ = true;
      bool agreed = false;
      try {
        agreed = events && events->OnConfirmFoundServer(*first, server, sender);
      } catch (...) {
        askingAboutServer_ = false;
        throw;
      }
      askingAboutServer_ = false;
      if (!agreed) {
        declinedServers_.push_back(name);
        Log(u"Found server not taken: " + server + u" (from " + sender + u")", flInfo);
        return;
      }
    }
    const uint64_t start = StoreTickCount();
    // Messages are handled during the wait, so files can connect, close or change, and another
    // answer can come in. For that reason `first` is compared with the head of the list before it
    // is used again.
    while (StoreTickCount() - start < uint64_t(StoreValues().ConnectTimeout)) {
      StoreProcessMessages();
      StoreSleep(1);
    }
    // Meanwhile the file may have found its server, or gone.
    if (serverSearchList_.empty() || serverSearchList_.front() != first) return;
    if (!first->Loading() && !first->Connected() && first->AutoFind()) {
      // The file moves to a server that the user agreed to but never gave
      // a password for: no remembered password goes to it before the user
      // types one for it.
      first->discoveredSourcePending_ = !sameHost;
      // The empty file name matters if this is the root: its SetSource then does not mark the
      // location as changed, so the move does not count as the user's own choice.
      first->SetSource(std::u16string(), server, lkServer, std::u16string());
      first->discoveredSourcePending_ = false;
    }
  } catch (const std::exception& e) {
    askingAboutServer_ = false;
    Log(u"DoUDPServerFound -> " + UTF8ToWideString(e.what()), flServerHandOverFailed);
  }
}

}  // namespace qym
