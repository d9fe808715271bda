// The root of the phrase tree's item classes and the separator.
//
// Every entry of the phrase tree (the main phrase file, included files,
// automatic lists, folders, phrases, variables, separators) is a
// `TCustomQymData`. An item knows its place (parent, siblings), the phrase
// file that stores it, the main file at the root, and keeps two views in
// step with itself: its node in the editor's phrase tree and its entry in
// its parent folder's popup menu.
//
// Write discipline of every setter: check that the item may be written
// (where the setter's table says so), do nothing when the value is the same,
// store, refresh the views it affects, mark the owner file modified. A
// setter with a write check answers false when it refused the value (and
// changed nothing), true otherwise.
//
// Items are owned by their folder and freed through `TItemPtr`, whose
// deleter first runs `BeforeDestruction` so that views and index entries go
// while the whole object still stands.
//
// This base knows no kind of item: what differs by kind (a folder's
// children, a file's state, the main file's place at the root) is a virtual
// the kind overrides, and what the whole tree shares comes from the main
// file as a `TItemTreeContext`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/hotkeys.h"
#include "store/item_view_port.h"
#include "store/permissions.h"
#include "store/shared_text.h"
#include "store/store_environment.h"

namespace qym {

class TCustomQymFolder;
class TCustomQymFile;
class TQymMainFile;
class TQymData;
class IMainFileEvents;
class TPhraseDocumentReader;
struct TXmlValue;
struct TStoredFootprint;
enum class TXmlName : uint8_t;

enum TQymItemKind : uint8_t {
  ikMainFile = 1,
  ikFile = 2,
  ikFolder = 3,
  ikPhrase = 4,
  ikVariable = 5,
  ikSeparator = 6,
  ikExtendedFile = 7,
};

// The system menu colour: the default colour of every item.
inline constexpr int32_t clMenu = -16777212;

class TCustomQymData;

// What the main file at the root shares with every item of its tree: the
// user permission checks compare against (and the owner text the items
// this user makes share), and the views the items show themselves in and
// report to.
struct TItemTreeContext {
  // The user the tree's permissions are checked for. A tree may be made
  // with the user's name alone while the system is still asked for the
  // rest (`identityToCome`): the first question that needs the rest
  // (`Identity`, or `SettleIdentity`) waits for it and keeps it. Only the
  // thread that makes and loads the tree asks while some is still to
  // come; the rest is settled before the tree is handed on.
  const TUserIdentity& Identity() const {
    if (identityToCome) SettleIdentity();
    return identity;
  }
  // Takes the domain and the groups from `identityToCome` (the name stays
  // the one the tree was made with) and forgets it; what it raises goes to
  // the caller, and the next question asks again.
  void SettleIdentity() const;

  mutable TUserIdentity identity;
  TSharedText userName;
  IDataTree* tree = nullptr;
  IMenuEntryFactory* menuFactory = nullptr;
  IMainFileEvents* events = nullptr;
  // A folder's popup entries are made when its menu is about to show
  // (`TCustomQymFolder::PrepareMenu`), not with the folder's own entry.
  bool menusOnDemand = false;
  mutable std::function<TUserIdentity()> identityToCome;
};

struct TItemDeleter {
  void operator()(TCustomQymData* item) const;
};
// An owning reference to an item that is not linked into a folder.
using TItemPtr = std::unique_ptr<TCustomQymData, TItemDeleter>;

class TCustomQymData {
 public:
  TCustomQymData(const TCustomQymData&) = delete;
  TCustomQymData& operator=(const TCustomQymData&) = delete;
  virtual ~TCustomQymData();

  // ---------------------------------------------------------------- kind
  TQymItemKind Kind() const { return kind_; }
  bool IsFile() const { return kind_ == ikMainFile || kind_ == ikFile || kind_ == ikExtendedFile; }
  bool IsFolder() const { return IsFile() || kind_ == ikFolder; }
  // Folders and phrase files, phrases and variables carry triggers.
  bool IsTriggerItem() const { return kind_ != ikSeparator; }
  bool IsPhrase() const { return kind_ == ikPhrase; }
  bool IsVariable() const { return kind_ == ikVariable; }
  // The item as its kind; none when it is not of that kind.
  virtual TCustomQymFolder* AsFolder() { return nullptr; }
  virtual const TCustomQymFolder* AsFolder() const { return nullptr; }
  virtual TQymData* AsData() { return nullptr; }
  virtual const TQymData* AsData() const { return nullptr; }
  virtual TCustomQymFile* AsFile() { return nullptr; }
  virtual const TCustomQymFile* AsFile() const { return nullptr; }

  // -------------------------------------------------------------- fields
  TQymPermissions& Permissions() { return permissions_; }
  const TQymPermissions& Permissions() const { return permissions_; }
  const std::u16string& Description() const { return description_; }
  TDateTime CreateDate() const { return createDate_; }
  const std::u16string& Author() const { return author_.str(); }
  TTreeNode TreeNode() const { return treeNode_; }
  IMenuEntry* MenuItem() const { return menuItem_; }
  int32_t Color() const { return color_; }
  TCustomQymFolder* Parent() const { return parent_; }
  TCustomQymData* Prev() const { return prev_; }
  TCustomQymData* Next() const { return next_; }
  TQymMainFile* MainFile() const { return mainFile_; }
  TCustomQymFile* OwnerFile() const { return ownerFile_; }
  // A folder's last child; none for other kinds.
  virtual TCustomQymData* LastChild() const { return nullptr; }
  // The creation date a folder gives a child being made for the phrase
  // document; none outside that, and for other kinds.
  virtual const TDateTime* NewChildDate() const { return nullptr; }

  // ------------------------------------------------------------- setters
  bool SetDescription(const std::u16string& value);
  bool SetDescription(std::u16string&& value);
  bool SetAuthor(const std::u16string& value);
  bool SetCreateDate(TDateTime value);
  bool SetColor(int32_t value);
  void SetPermissionsEnabled(bool value);
  bool GetPermissionsEnabled() const { return permissions_.Enabled(); }

  // Copies description, author, date and (not for automatic lists) the
  // permissions through the setters; overrides copy their own fields first.
  virtual void Assign(const TCustomQymData* source);
  // Takes new links after a folder moved the item; with `moveViews` the
  // tree node moves and the menu entry is made again in its new place.
  virtual void Relink(TCustomQymData* prev, TCustomQymData* next, TCustomQymFolder* parent,
                      TCustomQymFile* ownerFile, bool moveViews);

  // ------------------------------------------------------ access questions
  // The owner file is neither read-only nor refused to this user; always
  // true while the file loads, and while it is cleared unless
  // `duringUpdate`.
  virtual bool CanWrite(bool duringUpdate) const;
  virtual bool CanRead() const;
  virtual bool IsWritable() const;
  virtual bool CanDelete() const;

  // ------------------------------------------------------------- views
  void UpdateView();
  virtual void CreateTreeNode();
  virtual bool CreateMenuItem();
  virtual void DeleteTreeNode();
  virtual void DeleteMenuItem();
  void SetTreeVisible(bool visible);
  void SetMenuVisible(bool visible);
  void MoveTreeNode();
  void RecreateViews();
  void RepaintNode();
  // Refresh the item's node and menu entry; nothing for an item without
  // them (UpdateView does not call them then).
  virtual void UpdateTreeNode() = 0;
  virtual void UpdateMenuItem() = 0;
  virtual void UpdateToolbar() = 0;
  // A new entry the caller owns, or none (not readable, or no menu
  // component to make entries).
  virtual std::unique_ptr<IMenuEntry> CreateStandaloneMenuItem() const;

  // Makes the views a new item gets when its parent has them: a node as the
  // parent node's last child, an entry after the entry of the parent's last
  // child that has one. The creator calls it right after construction.
  virtual void AttachViews();
  // Of those, the node alone (for an item that has none).
  void AttachTreeNode();
  // Whether the entries of the item's children are in its submenu: a
  // folder's are not until its menu is about to show when the menus are
  // made on demand; kinds without children have nothing to miss.
  virtual bool MenuFilled() const { return true; }

  // Runs when the reader meets the item's closing permissions.
  virtual void AfterLoad();
  // Changes the six lists for this user; a refusal code.
  virtual uint8_t ChangePermissions(const TUserIdentity& who, const TAccessLists& lists);
  // The first refusal of the ancestors (parent upward) to a child with
  // these read lists.
  static uint8_t CheckAncestorPermissions(const TCustomQymData* item,
                                          const std::u16string& readUsers,
                                          const std::u16string& readDomains,
                                          const std::u16string& readGroups);

  // -------------------------------------------------------------- other
  // Asks the parent to delete (and free) this item; true when it did.
  bool Delete();
  // A folder deletes and frees a child; false when refused, and for other
  // kinds.
  virtual bool DeleteChild(TCustomQymData* item) {
    (void)item;
    return false;
  }
  // True when `folder` is one of the item's ancestors.
  bool IsInside(const TCustomQymFolder* folder) const;
  // The menu entry of `start` or of the nearest item before it that has one.
  static IMenuEntry* FindPrevMenuItem(const TCustomQymData* start);
  // The tree node of `start` or of the nearest later sibling that has one.
  static TTreeNode FindNextTreeNode(const TCustomQymData* start);
  // Stores the description the kind gives an item without one.
  void SetDefaultDescription();

  // Handlers of the item's menu entries.
  virtual void MenuItemClick(IMenuEntry& entry);
  virtual void MenuItemEvent(IMenuEntry& entry, TMouseButton button, TShiftState shift, int x, int y,
                             bool& handled);

  // Takes the item out of its views and indexes before it is freed; runs
  // once, with the whole object still standing.
  virtual void BeforeDestruction();

  // ---------------------------------------------------- phrase document
  // Takes one closed element nested in the item's element, and the item's
  // own closing tag; names a class does not know go to its base class.
  virtual void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader);
  // Appends the item's value elements: the class's own, then those of its
  // base classes.
  virtual void WriteXML(std::string& xml, bool withPermissions);
  // Adds what the item's element asks of the reader when it stands
  // `depth` elements deep: its values decoded, as WriteXML and
  // SaveToStream write them with the permissions, and the depth of its
  // deepest element; a folder's children too (stored_limits.h).
  virtual void CountStored(TStoredFootprint& footprint, int depth) const;
  // Appends the item's whole element.
  virtual void SaveToStream(std::string& xml, bool skipReadOnly) = 0;

  // The identity permission checks compare against (empty without a main
  // file).
  const TUserIdentity& Identity() const;

 protected:
  TCustomQymData(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFile* ownerFile,
                 TCustomQymFolder* parent, const std::u16string& description,
                 const TSharedText& owner);

  // What `SetDefaultDescription` stores for this kind.
  virtual std::u16string DefaultDescription() const;
  // The owner file's `SetModified`(true) (a file owns itself).
  void MarkModified() const;
  // The lists tested for this item: its parent's; a folder's own.
  virtual const TQymPermissions& AccessPermissions() const;
  // `Assign` copies the source's permissions; an automatic list keeps its
  // own.
  virtual void AssignPermissions(const TCustomQymData& source);
  // The main file, the root of the tree and of the menus, keeps its node
  // and the tray menu whatever this user may read.
  virtual bool KeepsViewsUnread() const { return false; }
  void SetMenuItemRaw(IMenuEntry* entry) { menuItem_ = entry; }
  void SetTreeNodeRaw(TTreeNode node) { treeNode_ = node; }
  IDataTree* Tree() const;
  // What the main file shares with the tree; none without a main file
  // (defined beside the main file).
  const TItemTreeContext* TreeContext() const;

  // ------------------------------------------------ a phrase file's state
  // Whether the file's own state decides writing below it: yes while it
  // loads (or is cleared, unless `duringUpdate`), no while it may not be
  // written; none when the permissions decide, and for other kinds.
  virtual std::optional<bool> FileWriteState(bool duringUpdate) const {
    (void)duringUpdate;
    return std::nullopt;
  }
  // A file marks itself modified; other kinds have nothing to mark.
  virtual void MarkFileModified() {}

 private:
  friend class TCustomQymFolder;

  // Relatives are items: a folder, a phrase file and the main file each
  // give their item side here, and the main file what the tree shares
  // (defined beside each kind, so that this base needs none of them).
  static TCustomQymData* ItemOf(TCustomQymFolder* folder);
  static const TCustomQymData* ItemOf(const TCustomQymFolder* folder);
  static TCustomQymData* ItemOf(TCustomQymFile* file);

  TCustomQymFolder* parent_;
  TCustomQymData* prev_ = nullptr;
  TCustomQymData* next_ = nullptr;
  TQymMainFile* mainFile_;
  TCustomQymFile* ownerFile_;
  TTreeNode treeNode_ = nullptr;
  IMenuEntry* menuItem_ = nullptr;
  std::u16string description_;
  TQymPermissions permissions_;
  TSharedText author_;
  TDateTime createDate_;
  int32_t color_ = clMenu;
  TQymItemKind kind_;
  bool tornDown_ = false;
};

// A separator line in the menus and the tree.
class TQymSeparator : public TCustomQymData {
 public:
  TQymSeparator(TQymMainFile* mainFile, TCustomQymFile* ownerFile, TCustomQymFolder* parent,
                const std::u16string& description, const TSharedText& owner);

  void UpdateTreeNode() override {}
  void UpdateMenuItem() override;
  void UpdateToolbar() override {}
  std::unique_ptr<IMenuEntry> CreateStandaloneMenuItem() const override;
  // The entry shows the separator line from the start.
  void AttachViews() override;
  void SaveToStream(std::string& xml, bool skipReadOnly) override;
};

}  // namespace qym
