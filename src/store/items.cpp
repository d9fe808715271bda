/*
 * Holds what the items of the phrase tree have in common: guarded setters, read and write checks,
 * and the upkeep of a tree node and a menu entry for an item. A change passes the write check, is
 * stored, refreshes the views it affects and is reported to the owner file through MarkModified.
 * New views find their place by searching the siblings for one that already has a view, so the
 * links must be right before a view is made. The user, the tree control, the menu factory and the
 * event receiver come from TreeContext(), which may be null, and the code then does without them.
 */
#include "store/items.h"

#include "base/wide_strings.h"
#include "store/main_file_event_port.h"

namespace qym {
namespace {

// Identity() returns a reference, so an item without a tree context needs an empty identity that
// outlives the call.
const TUserIdentity kNoIdentity;

}  // namespace

// The teardown has to run before delete: once destruction has reached the base class, virtual
// calls no longer get to the overrides of the item's kind. A null pointer is accepted.
void TItemDeleter::operator()(TCustomQymData* item) const {
  if (!item) return;
  item->BeforeDestruction();
  delete item;
}

// Only the fields are set here; the views come later from AttachViews. The creation date is the
// parent's NewChildDate() when it offers one, otherwise the present time.
TCustomQymData::TCustomQymData(TQymItemKind kind, TQymMainFile* mainFile,
                               TCustomQymFile* ownerFile, TCustomQymFolder* parent,
                               const std::u16string& description, const TSharedText& owner)
    : parent_(parent),
      mainFile_(mainFile),
      ownerFile_(ownerFile),
      description_(description),
      permissions_(owner),
      createDate_(parent && ItemOf(parent)->NewChildDate() ? *ItemOf(parent)->NewChildDate() : NowDateTime()),
      kind_(kind) {}

TCustomQymData::~TCustomQymData() {
  // Items are normally torn down by their deleter; this only keeps the
  // views clean when one was freed another way.
  if (!tornDown_) {
    TCustomQymData::DeleteTreeNode();
    TCustomQymData::DeleteMenuItem();
  }
}

void TItemTreeContext::SettleIdentity() const {
  if (!identityToCome) return;
  // The result goes into a local first, so that a call that throws leaves both the identity and
  // identityToCome as they were.
  TUserIdentity rest = identityToCome();
  identity.Domain = std::move(rest.Domain);
  identity.Groups = std::move(rest.Groups);
  identityToCome = nullptr;
}

const TUserIdentity& TCustomQymData::Identity() const {
  const TItemTreeContext* tree = TreeContext();
  return tree ? tree->Identity() : kNoIdentity;
}

IDataTree* TCustomQymData::Tree() const {
  const TItemTreeContext* tree = TreeContext();
  return tree ? tree->tree : nullptr;
}

const TQymPermissions& TCustomQymData::AccessPermissions() const {
  return parent_ ? ItemOf(parent_)->permissions_ : permissions_;
}

void TCustomQymData::AssignPermissions(const TCustomQymData& source) { permissions_.Assign(source.permissions_); }

void TCustomQymData::MarkModified() const {
  if (ownerFile_) ItemOf(ownerFile_)->MarkFileModified();
}

// ------------------------------------------------------------------ setters

bool TCustomQymData::SetDescription(const std::u16string& value) {
  if (!CanWrite(false)) return false;
  if (value == description_) return true;
  // A text of blanks only counts as no description and takes the kind's default.
  const std::u16string_view trimmed = WideTrim(value);
  if (trimmed.empty())
    SetDefaultDescription();
  else
    description_ = std::u16string(trimmed);
  UpdateView();
  MarkModified();
  return true;
}

bool TCustomQymData::SetDescription(std::u16string&& value) {
  if (!CanWrite(false)) return false;
  if (value == description_) return true;
  // Most texts have nothing to trim (WideTrim takes units up to a blank).
  const bool trimmable = value.empty() || value.front() <= u' ' || value.back() <= u' ';
  // The trimmed text is a view into value, so value may be moved only when nothing was cut off:
  // "Hi" is moved, while "Hi " trims to 2 of its 3 units and is copied.
  const std::u16string_view trimmed = trimmable ? WideTrim(value) : std::u16string_view(value);
  if (trimmed.empty())
    SetDefaultDescription();
  else if (trimmed.size() == value.size())
    description_ = std::move(value);
  else
    description_ = std::u16string(trimmed);
  UpdateView();
  MarkModified();
  return true;
}

bool TCustomQymData::SetAuthor(const std::u16string& value) {
  if (!CanWrite(false)) return false;
  if (author_ == value) return true;
  author_.Assign(value);
  MarkModified();
  return true;
}

bool TCustomQymData::SetCreateDate(TDateTime value) {
  if (!CanWrite(false)) return false;
  createDate_ = value;
  MarkModified();
  return true;
}

bool TCustomQymData::SetColor(int32_t value) {
  if (!CanWrite(false)) return false;
  if (value == color_) return true;
  color_ = value;
  UpdateView();
  MarkModified();
  return true;
}

// Unlike the setters that answer bool, this one does not ask CanWrite, and it repaints the node
// directly instead of going through UpdateView.
void TCustomQymData::SetPermissionsEnabled(bool value) {
  if (value == permissions_.Enabled()) return;
  permissions_.SetEnabled(value);
  RepaintNode();
  MarkModified();
}

void TCustomQymData::SetDefaultDescription() { description_ = DefaultDescription(); }

// The base answers with the present text, so a kind without an override keeps its old description
// when a blank one is set.
std::u16string TCustomQymData::DefaultDescription() const { return description_; }

void TCustomQymData::Assign(const TCustomQymData* source) {
  if (!source || source == this) return;
  SetAuthor(source->Author());
  SetCreateDate(source->CreateDate());
  SetDescription(source->Description());
  AssignPermissions(*source);
}

void TCustomQymData::Relink(TCustomQymData* prev, TCustomQymData* next, TCustomQymFolder* parent,
                            TCustomQymFile* ownerFile, bool moveViews) {
  // The old entry must go first, since CreateMenuItem does nothing while the item has one. The
  // links are then stored before the views are placed, because both MoveTreeNode and
  // CreateMenuItem find their position through parent_, prev_ and next_.
  if (moveViews) DeleteMenuItem();
  prev_ = prev;
  next_ = next;
  parent_ = parent;
  // A file stores itself.
  ownerFile_ = AsFile() ? AsFile() : ownerFile;
  if (moveViews) {
    MoveTreeNode();
    CreateMenuItem();
  }
  // This reaches the new owner file only, as ownerFile_ has already changed; the file the item
  // came from is not marked here.
  MarkModified();
}

// --------------------------------------------------------- access questions

bool TCustomQymData::CanWrite(bool duringUpdate) const {
  // The file's own state outranks the permissions: a file that is loading answers yes whatever the
  // lists say. The lists are asked only when the file leaves the question open.
  if (ownerFile_)
    if (const std::optional<bool> decided = ItemOf(ownerFile_)->FileWriteState(duringUpdate)) return *decided;
  const TItemTreeContext* tree = TreeContext();
  if (!tree) return true;
  return AccessPermissions().CheckWriteFor(*tree, false) == pcAllowed;
}

bool TCustomQymData::CanRead() const {
  const TItemTreeContext* tree = TreeContext();
  if (!tree) return true;
  // For an item whose parent supplies the lists, the owner compared below is the parent's owner,
  // not the item's.
  const TQymPermissions& permissions = AccessPermissions();
  // The owner may always read. Items made by this user share the main
  // file's text of the user name: no names to compare.
  if (permissions.SharedOwner() == tree->userName) return true;
  return permissions.CheckReadFor(*tree, false) == pcAllowed;
}

bool TCustomQymData::IsWritable() const { return CanWrite(false); }

bool TCustomQymData::CanDelete() const {
  // Deleting changes the parent's list of children, so the parent must be writable; an item
  // without a parent needs only to be readable.
  return CanRead() && (!parent_ || ItemOf(parent_)->CanWrite(false));
}

// -------------------------------------------------------------------- views

void TCustomQymData::UpdateView() {
  // Items being read have no views yet.
  if (treeNode_ || menuItem_) {
    UpdateTreeNode();
    UpdateMenuItem();
  }
  // The tool bar is refreshed even when the item has neither node nor entry.
  UpdateToolbar();
}

// There is no read check here: a new item's permissions may still have to be read, and AfterLoad
// takes the node away again if the user may not read the item.
void TCustomQymData::AttachTreeNode() {
  if (!mainFile_ || !parent_ || treeNode_) return;
  const TCustomQymData* parent = ItemOf(parent_);
  if (IDataTree* tree = Tree(); tree && parent->treeNode_) treeNode_ = tree->AddChild(parent->treeNode_, this);
}

void TCustomQymData::AttachViews() {
  if (!mainFile_ || !parent_) return;
  AttachTreeNode();
  const TCustomQymData* parent = ItemOf(parent_);
  if (IMenuEntry* menu = parent->menuItem_; menu && parent->MenuFilled()) {
    // The search starts at the parent's last child and skips children without an entry. If the
    // entry found has index 2, the new one goes in at 3; if none is found, it becomes the first.
    IMenuEntry* prevEntry = FindPrevMenuItem(parent->LastChild());
    const int index = prevEntry ? menu->IndexOf(prevEntry) + 1 : 0;
    menuItem_ = menu->InsertNew(index < 0 ? 0 : index, TMenuEntryRole::Item);
    menuItem_->SetCaption(0, description_);
    menuItem_->SetData(this);
  }
}

void TCustomQymData::CreateTreeNode() {
  if (!mainFile_ || treeNode_ || !CanRead()) return;
  IDataTree* tree = Tree();
  if (!tree) return;
  if (!parent_) {
    treeNode_ = tree->AddChild(nullptr, this);
  } else {
    const TTreeNode parentNode = ItemOf(parent_)->treeNode_;
    if (!parentNode) return;
    // Later siblings without a node are passed over. With the order this, C, D, where only D has a
    // node, the new node goes directly before D; with no such sibling it becomes the last child.
    if (TTreeNode next = FindNextTreeNode(next_))
      treeNode_ = tree->InsertNode(next, TAttachMode::Before, this);
    else
      treeNode_ = tree->AddChild(parentNode, this);
  }
  UpdateTreeNode();
}

bool TCustomQymData::CreateMenuItem() {
  IMenuEntry* menu = parent_ ? ItemOf(parent_)->menuItem_ : nullptr;
  // A submenu not filled yet gets every entry when it is.
  if (!menu || menuItem_ || !CanRead() || !ItemOf(parent_)->MenuFilled()) return false;
  // The position is asked of the menu rather than counted from the siblings, because some of them
  // may have no entry.
  IMenuEntry* prevEntry = FindPrevMenuItem(prev_);
  const int index = prevEntry ? menu->IndexOf(prevEntry) + 1 : 0;
  menuItem_ = menu->InsertNew(index < 0 ? 0 : index, TMenuEntryRole::Item);
  menuItem_->SetCaption(0, description_);
  menuItem_->SetData(this);
  UpdateMenuItem();
  return true;
}

void TCustomQymData::DeleteTreeNode() {
  const TItemTreeContext* context = TreeContext();
  if (!treeNode_ || !context) return;
  // The event goes out while the node still exists and treeNode_ still names it. The node's data
  // is cleared before the deletion, so that the tree control no longer holds a pointer to this
  // item while it removes the node.
  if (IMainFileEvents* events = context->events) events->OnItemRemoved(*this);
  if (IDataTree* tree = Tree()) {
    tree->SetNodeData(treeNode_, nullptr);
    tree->DeleteNode(treeNode_);
  }
  treeNode_ = nullptr;
}

void TCustomQymData::DeleteMenuItem() {
  if (!menuItem_) return;
  IMenuEntry* entry = menuItem_;
  // The pointer is cleared before the entry is deleted, so the item never names a freed entry. An
  // entry without a parent entry is only forgotten here, not freed.
  menuItem_ = nullptr;
  if (IMenuEntry* owner = entry->ParentEntry()) owner->DeleteEntry(entry);
}

void TCustomQymData::SetTreeVisible(bool visible) {
  if (!visible) {
    DeleteTreeNode();
  } else if (!treeNode_) {
    CreateTreeNode();
  }
  UpdateTreeNode();
}

void TCustomQymData::SetMenuVisible(bool visible) {
  if (!visible) {
    DeleteMenuItem();
  } else if (!menuItem_) {
    CreateMenuItem();
  }
}

// Keeps the node where the item now stands. An item that may not be read
// there, or whose new parent shows no node, loses its node; one that had
// none and may be read now gets one.
void TCustomQymData::MoveTreeNode() {
  IDataTree* tree = Tree();
  if (!tree) return;
  const TTreeNode parentNode = parent_ ? ItemOf(parent_)->treeNode_ : nullptr;
  if (!CanRead() || (parent_ && !parentNode)) {
    DeleteTreeNode();
    return;
  }
  if (!treeNode_) {
    CreateTreeNode();
    return;
  }
  // The node moves together with its subtree, so the children's nodes need not be made again. A
  // root item with no later sibling's node stays where it is.
  if (TTreeNode next = FindNextTreeNode(next_))
    tree->MoveTo(treeNode_, next, TAttachMode::Before);
  else if (parent_)
    tree->MoveTo(treeNode_, parentNode, TAttachMode::LastChild);
  UpdateTreeNode();
}

// Both views are removed first because the create methods do nothing while a view exists. They
// also check reading again, so an item that has become unreadable ends up without views.
void TCustomQymData::RecreateViews() {
  SetTreeVisible(false);
  SetMenuVisible(false);
  CreateTreeNode();
  CreateMenuItem();
}

void TCustomQymData::RepaintNode() {
  if (!treeNode_ || !mainFile_) return;
  if (IDataTree* tree = Tree()) tree->RepaintNode(treeNode_);
}

std::unique_ptr<IMenuEntry> TCustomQymData::CreateStandaloneMenuItem() const {
  if (!CanRead()) return nullptr;
  const TItemTreeContext* tree = TreeContext();
  IMenuEntryFactory* factory = tree ? tree->menuFactory : nullptr;
  if (!factory) return nullptr;
  std::unique_ptr<IMenuEntry> entry = factory->NewEntry(TMenuEntryRole::Item);
  entry->SetCaption(0, description_);
  // The entry's handlers are not const, hence the cast. menuItem_ is not set, so the item's
  // teardown does not reach this entry, and its data must not be used once the item is freed.
  entry->SetData(const_cast<TCustomQymData*>(this));
  return entry;
}

IMenuEntry* TCustomQymData::FindPrevMenuItem(const TCustomQymData* start) {
  for (const TCustomQymData* item = start; item; item = item->prev_)
    if (item->menuItem_) return item->menuItem_;
  return nullptr;
}

TTreeNode TCustomQymData::FindNextTreeNode(const TCustomQymData* start) {
  for (const TCustomQymData* item = start; item; item = item->next_)
    if (item->treeNode_) return item->treeNode_;
  return nullptr;
}

// --------------------------------------------------------------- lifecycle

void TCustomQymData::AfterLoad() {
  const TItemTreeContext* tree = TreeContext();
  // The owner is filled in before the check below, because an item tested by its own lists, such
  // as a folder, is then readable as this user's own.
  if (permissions_.Owner().empty() && tree) permissions_.SetOwner(tree->userName);
  if (!KeepsViewsUnread() && !CanRead()) {
    DeleteTreeNode();
    DeleteMenuItem();
  }
}

uint8_t TCustomQymData::CheckAncestorPermissions(const TCustomQymData* item,
                                                 const std::u16string& readUsers,
                                                 const std::u16string& readDomains,
                                                 const std::u16string& readGroups) {
  // The walk begins at the parent, so the item's own lists are not tested here. The nearest
  // ancestor that refuses decides the code, and a null item is allowed.
  for (const TCustomQymFolder* p = item ? item->parent_ : nullptr; p; p = ItemOf(p)->parent_) {
    const uint8_t code = ItemOf(p)->permissions_.CheckReadLists(readUsers, readDomains, readGroups);
    if (code) return code;
  }
  return pcAllowed;
}

uint8_t TCustomQymData::ChangePermissions(const TUserIdentity& who, const TAccessLists& lists) {
  // The ancestors are asked before the lists change, so their refusal leaves the item untouched.
  uint8_t code = CheckAncestorPermissions(this, lists.ReadUsers, lists.ReadDomains, lists.ReadGroups);
  if (code) return code;
  code = permissions_.ChangeLists(who, lists);
  if (code) return code;
  // The new lists may have given or taken away this user's reading. The create calls leave
  // existing views alone, so the repaint is what shows the change on a node that was already
  // there.
  if (CanRead()) {
    CreateTreeNode();
    CreateMenuItem();
    RepaintNode();
  } else {
    DeleteTreeNode();
    DeleteMenuItem();
  }
  MarkModified();
  return pcAllowed;
}

// When this answers true the item has been freed, so the caller must not touch it again.
bool TCustomQymData::Delete() { return parent_ ? ItemOf(parent_)->DeleteChild(this) : false; }

bool TCustomQymData::IsInside(const TCustomQymFolder* folder) const {
  if (!folder) return false;
  // Starting at the parent means that a folder does not count as inside itself.
  for (const TCustomQymFolder* p = parent_; p; p = ItemOf(p)->parent_)
    if (p == folder) return true;
  return false;
}

void TCustomQymData::MenuItemClick(IMenuEntry& entry) {
  const TItemTreeContext* tree = TreeContext();
  if (IMainFileEvents* events = tree ? tree->events : nullptr) events->OnPopupItemClick(entry, *this);
}

void TCustomQymData::MenuItemEvent(IMenuEntry& entry, TMouseButton button, TShiftState shift,
                                   int x, int y, bool& handled) {
  (void)shift;
  (void)x;
  (void)y;
  // Other buttons leave handled as the caller set it; a right click counts as handled even when no
  // event receiver is present.
  if (button != TMouseButton::Right) return;
  handled = true;
  const TItemTreeContext* tree = TreeContext();
  if (IMainFileEvents* events = tree ? tree->events : nullptr) events->OnShowItem(entry, *this);
}

void TCustomQymData::BeforeDestruction() {
  if (tornDown_) return;
  DeleteTreeNode();
  DeleteMenuItem();
  // The flag makes a second call harmless and tells the destructor that the views are already
  // gone.
  tornDown_ = true;
}

// ---------------------------------------------------------------- separator

TQymSeparator::TQymSeparator(TQymMainFile* mainFile, TCustomQymFile* ownerFile,
                             TCustomQymFolder* parent, const std::u16string& description,
                             const TSharedText& owner)
    : TCustomQymData(ikSeparator, mainFile, ownerFile, parent, description, owner) {}

void TQymSeparator::UpdateMenuItem() {
  if (MenuItem()) MenuItem()->SetCaption(0, u"-");
}

void TQymSeparator::AttachViews() {
  TCustomQymData::AttachViews();
  // The base has just put the description on the entry; this replaces it with the separator's "-".
  UpdateMenuItem();
}

// Unlike the base version, this asks no read permission and attaches no item to the entry, which
// has the Plain role and so no handlers.
std::unique_ptr<IMenuEntry> TQymSeparator::CreateStandaloneMenuItem() const {
  const TItemTreeContext* tree = TreeContext();
  IMenuEntryFactory* factory = tree ? tree->menuFactory : nullptr;
  if (!factory) return nullptr;
  std::unique_ptr<IMenuEntry> entry = factory->NewEntry(TMenuEntryRole::Plain);
  entry->SetCaption(0, u"-");
  return entry;
}

}  // namespace qym
