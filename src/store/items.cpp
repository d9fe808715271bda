#include "store/items.h"

#include "base/wide_strings.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_file.h"

namespace qym {
namespace {

const TUserIdentity kNoIdentity;

}  // namespace

void TItemDeleter::operator()(TCustomQymData* item) const {
  if (!item) return;
  item->BeforeDestruction();
  delete item;
}

TCustomQymData::TCustomQymData(TQymItemKind kind, TQymMainFile* mainFile,
                               TCustomQymFile* ownerFile, TCustomQymFolder* parent,
                               const std::u16string& description, const TSharedText& owner)
    : parent_(parent),
      mainFile_(mainFile),
      ownerFile_(ownerFile),
      description_(description),
      permissions_(owner),
      createDate_(parent && parent->NewChildDate() ? *parent->NewChildDate() : NowDateTime()),
      kind_(kind) {}

TCustomQymData::~TCustomQymData() {
  // Items are normally torn down by their deleter; this only keeps the
  // views clean when one was freed another way.
  if (!tornDown_) {
    TCustomQymData::DeleteTreeNode();
    TCustomQymData::DeleteMenuItem();
  }
}

TCustomQymFolder* TCustomQymData::AsFolder() {
  return IsFolder() ? static_cast<TCustomQymFolder*>(this) : nullptr;
}
const TCustomQymFolder* TCustomQymData::AsFolder() const {
  return IsFolder() ? static_cast<const TCustomQymFolder*>(this) : nullptr;
}
TQymData* TCustomQymData::AsData() {
  return IsTriggerItem() ? static_cast<TQymData*>(this) : nullptr;
}
const TQymData* TCustomQymData::AsData() const {
  return IsTriggerItem() ? static_cast<const TQymData*>(this) : nullptr;
}
TCustomQymFile* TCustomQymData::AsFile() {
  return IsFile() ? static_cast<TCustomQymFile*>(this) : nullptr;
}
const TCustomQymFile* TCustomQymData::AsFile() const {
  return IsFile() ? static_cast<const TCustomQymFile*>(this) : nullptr;
}

const TUserIdentity& TCustomQymData::Identity() const {
  return mainFile_ ? mainFile_->UserIdentity() : kNoIdentity;
}

IDataTree* TCustomQymData::Tree() const { return mainFile_ ? mainFile_->DataTree() : nullptr; }

const TCustomQymFile* TCustomQymData::GoverningFile() const {
  return IsFile() ? AsFile() : ownerFile_;
}

const TQymPermissions& TCustomQymData::AccessPermissions() const {
  return (IsFolder() || !parent_) ? permissions_ : parent_->permissions_;
}

void TCustomQymData::MarkModified() const {
  TCustomQymFile* file = IsFile() ? const_cast<TCustomQymData*>(this)->AsFile() : ownerFile_;
  if (file) file->SetModified(true);
}

// ------------------------------------------------------------------ setters

bool TCustomQymData::SetDescription(const std::u16string& value) {
  if (!CanWrite(false)) return false;
  if (value == description_) return true;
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

void TCustomQymData::SetPermissionsEnabled(bool value) {
  if (value == permissions_.Enabled()) return;
  permissions_.SetEnabled(value);
  RepaintNode();
  MarkModified();
}

void TCustomQymData::SetDefaultDescription() { description_ = DefaultDescription(); }

std::u16string TCustomQymData::DefaultDescription() const { return description_; }

void TCustomQymData::Assign(const TCustomQymData* source) {
  if (!source || source == this) return;
  SetAuthor(source->Author());
  SetCreateDate(source->CreateDate());
  SetDescription(source->Description());
  if (kind_ != ikExtendedFile) permissions_.Assign(source->permissions_);
}

void TCustomQymData::Relink(TCustomQymData* prev, TCustomQymData* next, TCustomQymFolder* parent,
                            TCustomQymFile* ownerFile, bool moveViews) {
  if (moveViews) DeleteMenuItem();
  prev_ = prev;
  next_ = next;
  parent_ = parent;
  ownerFile_ = IsFile() ? AsFile() : ownerFile;
  if (moveViews) {
    MoveTreeNode();
    CreateMenuItem();
  }
  MarkModified();
}

// --------------------------------------------------------- access questions

bool TCustomQymData::CanWrite(bool duringUpdate) const {
  if (const TCustomQymFile* file = GoverningFile()) {
    if (file->Loading() || (file->Clearing() && !duringUpdate)) return true;
    if (file->IsReadOnly()) return false;
  }
  if (!mainFile_) return true;
  return AccessPermissions().CheckWrite(mainFile_->UserIdentity(), false) == pcAllowed;
}

bool TCustomQymData::CanRead() const {
  if (!mainFile_) return true;
  const TQymPermissions& permissions = AccessPermissions();
  // The owner may always read. Items made by this user share the main
  // file's text of the user name: no names to compare.
  if (permissions.SharedOwner() == mainFile_->SharedUserName()) return true;
  return permissions.CheckRead(mainFile_->UserIdentity(), false) == pcAllowed;
}

bool TCustomQymData::IsWritable() const { return CanWrite(false); }

bool TCustomQymData::CanDelete() const {
  return CanRead() && (!parent_ || parent_->CanWrite(false));
}

// -------------------------------------------------------------------- views

void TCustomQymData::UpdateView() {
  // Items being read have no views yet.
  if (treeNode_ || menuItem_) {
    UpdateTreeNode();
    UpdateMenuItem();
  }
  UpdateToolbar();
}

void TCustomQymData::AttachViews() {
  if (!mainFile_ || !parent_) return;
  if (IDataTree* tree = Tree(); tree && parent_->treeNode_)
    treeNode_ = tree->AddChild(parent_->treeNode_, this);
  if (IMenuEntry* menu = parent_->menuItem_) {
    IMenuEntry* prevEntry = FindPrevMenuItem(parent_->LastChild());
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
    if (!parent_->treeNode_) return;
    if (TTreeNode next = FindNextTreeNode(next_))
      treeNode_ = tree->InsertNode(next, TAttachMode::Before, this);
    else
      treeNode_ = tree->AddChild(parent_->treeNode_, this);
  }
  UpdateTreeNode();
}

bool TCustomQymData::CreateMenuItem() {
  if (!parent_ || !parent_->menuItem_ || menuItem_ || !CanRead()) return false;
  IMenuEntry* menu = parent_->menuItem_;
  IMenuEntry* prevEntry = FindPrevMenuItem(prev_);
  const int index = prevEntry ? menu->IndexOf(prevEntry) + 1 : 0;
  menuItem_ = menu->InsertNew(index < 0 ? 0 : index, TMenuEntryRole::Item);
  menuItem_->SetCaption(0, description_);
  menuItem_->SetData(this);
  UpdateMenuItem();
  return true;
}

void TCustomQymData::DeleteTreeNode() {
  if (!treeNode_ || !mainFile_) return;
  if (IMainFileEvents* events = mainFile_->Events()) events->OnItemRemoved(*this);
  if (IDataTree* tree = Tree()) {
    tree->SetNodeData(treeNode_, nullptr);
    tree->DeleteNode(treeNode_);
  }
  treeNode_ = nullptr;
}

void TCustomQymData::DeleteMenuItem() {
  if (kind_ == ikMainFile || !menuItem_) return;
  IMenuEntry* entry = menuItem_;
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
  if (!CanRead() || (parent_ && !parent_->treeNode_)) {
    DeleteTreeNode();
    return;
  }
  if (!treeNode_) {
    CreateTreeNode();
    return;
  }
  if (TTreeNode next = FindNextTreeNode(next_))
    tree->MoveTo(treeNode_, next, TAttachMode::Before);
  else if (parent_)
    tree->MoveTo(treeNode_, parent_->treeNode_, TAttachMode::LastChild);
  UpdateTreeNode();
}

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
  IMenuEntryFactory* factory = mainFile_ ? mainFile_->MenuFactory() : nullptr;
  if (!factory) return nullptr;
  std::unique_ptr<IMenuEntry> entry = factory->NewEntry(TMenuEntryRole::Item);
  entry->SetCaption(0, description_);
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
  if (permissions_.Owner().empty() && mainFile_) permissions_.SetOwner(mainFile_->SharedUserName());
  if (kind_ != ikMainFile && !CanRead()) {
    DeleteTreeNode();
    DeleteMenuItem();
  }
}

uint8_t TCustomQymData::CheckAncestorPermissions(const TCustomQymData* item,
                                                 const std::u16string& readUsers,
                                                 const std::u16string& readDomains,
                                                 const std::u16string& readGroups) {
  for (const TCustomQymFolder* p = item ? item->parent_ : nullptr; p; p = p->parent_) {
    const uint8_t code = p->permissions_.CheckReadLists(readUsers, readDomains, readGroups);
    if (code) return code;
  }
  return pcAllowed;
}

uint8_t TCustomQymData::ChangePermissions(const TUserIdentity& who, const TAccessLists& lists) {
  uint8_t code = CheckAncestorPermissions(this, lists.ReadUsers, lists.ReadDomains, lists.ReadGroups);
  if (code) return code;
  code = permissions_.ChangeLists(who, lists);
  if (code) return code;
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

bool TCustomQymData::Delete() { return parent_ ? parent_->DeleteChild(this) : false; }

bool TCustomQymData::IsInside(const TCustomQymFolder* folder) const {
  if (!folder) return false;
  for (const TCustomQymFolder* p = parent_; p; p = p->parent_)
    if (p == folder) return true;
  return false;
}

void TCustomQymData::MenuItemClick(IMenuEntry& entry) {
  if (IsFolder() || !mainFile_) return;
  if (IMainFileEvents* events = mainFile_->Events()) events->OnPopupItemClick(entry, *this);
}

void TCustomQymData::MenuItemEvent(IMenuEntry& entry, TMouseButton button, TShiftState shift,
                                   int x, int y, bool& handled) {
  if (button == TMouseButton::Left && (shift & ssShift) && IsFolder()) {
    TCustomQymFolder* folder = AsFolder();
    folder->SetTriggersEnabled(!folder->GetTriggersEnabled());
    handled = true;
  } else if (button == TMouseButton::Right) {
    handled = true;
    if (mainFile_)
      if (IMainFileEvents* events = mainFile_->Events()) events->OnShowItem(entry, *this);
  }
}

void TCustomQymData::BeforeDestruction() {
  if (tornDown_) return;
  DeleteTreeNode();
  DeleteMenuItem();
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
  UpdateMenuItem();
}

std::unique_ptr<IMenuEntry> TQymSeparator::CreateStandaloneMenuItem() const {
  IMenuEntryFactory* factory = MainFile() ? MainFile()->MenuFactory() : nullptr;
  if (!factory) return nullptr;
  std::unique_ptr<IMenuEntry> entry = factory->NewEntry(TMenuEntryRole::Plain);
  entry->SetCaption(0, u"-");
  return entry;
}

}  // namespace qym
