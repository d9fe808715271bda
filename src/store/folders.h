// Folders: a doubly linked list of children with recursive counts of the
// items and folders below, the options that decide whether the triggers of
// their items are active and whether they are offered in the phrase menus,
// and the hand-down of autotext options, application lists, trigger
// switches and permissions to their children. Every structural change of
// the tree goes through a folder; phrase files are folders too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/trigger_items.h"

namespace qym {

struct TPhraseElement;

class TCustomQymFolder : public TQymData, private IToolbarEvents {
 public:
  TCustomQymFolder* AsFolder() override { return this; }
  const TCustomQymFolder* AsFolder() const override { return this; }

  // ----------------------------------------------------------- fields
  bool ShowInPopup() const { return showInPopup_; }
  bool Writable() const { return writable_; }
  bool DoShortcuts() const { return doShortcuts_; }
  bool DoAutotext() const { return doAutotext_; }
  // The creation date of a child being made for the phrase document: the
  // load's date, read once, rather than a clock reading per item. Null
  // outside that.
  const TDateTime* NewChildDate() const override { return newChildDate_; }
  const std::u16string& Info() const { return info_; }
  const std::u16string& LeftAdd() const { return leftAdd_; }
  const std::u16string& RightAdd() const { return rightAdd_; }
  bool InheritAdd() const { return inheritAdd_; }
  bool InheritAutotextOptions() const { return inheritAutotextOptions_; }
  bool InheritSubs() const { return inheritSubs_; }
  bool InheritApps() const { return inheritApps_; }
  bool InheritSubApps() const { return inheritSubApps_; }
  bool InheritAccess() const { return inheritAccess_; }
  bool OnlyImport() const { return onlyImport_; }
  bool Silent() const { return silent_; }
  bool Optimize() const { return optimize_; }
  bool DoMerge() const { return doMerge_; }
  bool AllowExport() const { return allowExport_; }
  bool ReadOnlyFlag() const { return readOnlyFlag_; }
  bool NoDelete() const { return noDelete_; }
  // The name of the floating tool bar's position file ("toolpath").
  const std::u16string& ToolbarFile() const { return toolbarFile_; }
  void SetToolbarFile(const std::u16string& value) { toolbarFile_ = value; }
  bool Clearing() const { return clearing_; }
  TCustomQymData* FirstChild() const { return firstChild_; }
  TCustomQymData* LastChild() const override { return lastChild_; }
  int32_t ChildCount() const { return childCount_; }
  int32_t FolderCount() const { return folderCount_; }
  int32_t ItemCount() const { return itemCount_; }

  // ---------------------------------------------------------- setters
  bool SetDoAutotext(bool value);
  bool SetDoShortcuts(bool value);
  bool SetShowInPopup(bool value);
  void SetWritable(bool value);
  void SetAllowExport(bool value);
  void SetInheritAutotextOptions(bool value);
  void SetInheritSubs(bool value);
  void SetInheritApps(bool value);
  void SetInheritSubApps(bool value);
  void SetInheritAccess(bool value);
  void SetInheritAdd(bool value);
  void SetOnlyImport(bool value);
  void SetSilent(bool value);
  void SetOptimize(bool value);
  void SetDoMerge(bool value);
  void SetInfo(const std::u16string& value);
  void SetLeftAdd(const std::u16string& value);
  void SetRightAdd(const std::u16string& value);
  // Kept and written back unchanged.
  void SetReadOnlyFlag(bool value) { readOnlyFlag_ = value; }
  void SetNoDelete(bool value) { noDelete_ = value; }

  // ------------------------------------------------------- counting
  virtual void IncItemCount(int32_t n);
  virtual void DecItemCount(int32_t n);
  virtual void IncFolderCount(int32_t n);
  virtual void DecFolderCount(int32_t n);

  // ------------------------------------------------------- structure
  // The reader's way to create a child: appended last, no write check, no
  // trigger registration. Kind 1 and, below anything but the main file,
  // kind 2 raise EQymDataError; an unknown kind gives none.
  virtual TCustomQymData* AddNew(TQymItemKind kind, const std::u16string& description,
                                 std::u16string_view owner, bool inherit);
  // The editor's way: needs the write check (not for automatic lists);
  // inserted after `after` (none: at the front); none when refused.
  virtual TCustomQymData* InsertNew(TCustomQymData* after, TQymItemKind kind,
                                    const std::u16string& description, std::u16string_view owner);
  // Deletes and frees a child; false when refused.
  bool DeleteChild(TCustomQymData* item) override;
  // Links an unlinked item after `after` (none: at the front) or before
  // `before` (none: at the end). On success the folder owns it and `item`
  // is empty; on refusal (false) the caller keeps it. Inserting a folder
  // into itself or one of its descendants raises EQymDataError and changes
  // nothing.
  virtual bool InsertAfter(TCustomQymData* after, TItemPtr& item, bool inherit);
  virtual bool InsertBefore(TCustomQymData* before, TItemPtr& item, bool inherit);
  // Unlinks a child without a write check and hands it to the caller (to be
  // inserted elsewhere); none when it is no child.
  TItemPtr ExtractChild(TCustomQymData* item);
  // Exchanges the adjacent children a and b (b directly after a).
  void SwapSiblings(TCustomQymData* a, TCustomQymData* b);
  // True when `item` is linked into this folder's child list.
  bool HasChild(const TCustomQymData* item) const;

  void Sort(bool descending, bool recursive, bool byAutotext);
  void SortChildren(bool descending, bool recursive, bool byAutotext);
  // True when `a` must move behind `b`.
  static bool SortCompare(const TCustomQymData* a, const TCustomQymData* b, bool descending,
                          bool byAutotext);

  // ------------------------------------------------------- hand-down
  void CopyOptions(const TCustomQymData* other);
  void InheritTo(TCustomQymData* item, bool options, bool apps);
  void PropagateAutotextOptions(bool recursive);
  void PropagateApps(bool recursive);
  void PropagateTriggerFlags();
  void PropagatePermissions();
  // Like ChangePermissions; with `force` every child folder is changed too.
  uint8_t ChangePermissionsTree(const TUserIdentity& who, const TAccessLists& lists, bool force);
  bool GetTriggersEnabled() const { return doAutotext_ || doShortcuts_; }
  void SetTriggersEnabled(bool value);
  bool IsHiddenInPopup() const;
  // Old phrase files marked some folders as not exportable by name.
  static void CheckSpecialDescription(TCustomQymData* item);
  // The parent's LeftAdd + text + RightAdd, then the further ancestors'
  // adds as long as they hand them down.
  static std::u16string WrapWithFolderAdds(const TCustomQymData* item, const std::u16string& text);

  // ---------------------------------------------------------- search
  static TCustomQymData* FindFirstPhrase(const TCustomQymFolder* folder);
  static bool CollectByDescription(TCustomQymFolder* folder, const std::u16string& description,
                                   std::vector<TCustomQymData*>& list);
  static TCustomQymFolder* FindFolderByDescription(TCustomQymFolder* folder,
                                                   const std::u16string& description,
                                                   TCustomQymData* start);
  TCustomQymData* FindInsertingPhrase(const std::u16string& name,
                                      const TCustomQymData* exclude) const;
  void CollectPlainTexts(std::u16string& text) const;

  // -------------------------------------------------- menu handlers
  void NewPhraseItemClick(IMenuEntry& entry);

  // ------------------------------------------------------ folder views
  // Fills an entry's submenu with the children allowed in the program
  // `appName` (empty: every one), each child folder with its own; the
  // "Insert new phrase from Clipboard" entry after a separator ends each
  // submenu of a writable folder when `showNewItem`.
  void BuildPopupMenu(IMenuEntry* entry, std::u16string_view appName, bool showNewItem);
  // Empties the menu, fills it and, when it holds any entry, shows it at the
  // screen point in `mode`.
  void ShowPopupMenu(int x, int y, IPopupMenuView* menu, int mode, std::u16string_view appName,
                     bool showNewItem);

  // ---------------------------------------------- floating tool bar
  // The folder's menu held open as a small tool window, its position and
  // shown state kept in a position file in the documents folder.
  IToolbarMenu* Toolbar() const { return toolbar_.get(); }
  bool ToolbarDirty() const { return toolbarDirty_; }
  bool ToolbarShown() const { return toolbarShown_; }
  int32_t ToolbarX() const { return toolbarX_; }
  int32_t ToolbarY() const { return toolbarY_; }
  // Shows the folder as a tool bar at the screen point (0, 0 when it lies
  // off the desktop) and keeps that.
  void ShowFloatingToolbar(int x, int y);
  // Builds the tool bar anew (at the position of the one it replaces) and
  // shows it when the main file shows tool bars.
  void CreateToolbar();
  void DestroyToolbar();
  // Rebuilds the tool bars of this folder and its ancestors, now or when
  // the main file's update ends; every structural change calls it.
  virtual void ScheduleToolbarUpdate();
  // The position file: read (position 0, 0 and not shown when it cannot
  // be), written (nothing for a hidden tool bar that never had one), and
  // the name a new one gets. Errors are ignored.
  void ReadToolbarFile();
  void SaveToolbarFile(bool shown);
  std::u16string NewToolbarFileName() const;

  // ------------------------------------------------------------ views
  void CreateTreeNode() override;
  bool CreateMenuItem() override;
  void DeleteTreeNode() override;
  void DeleteMenuItem() override;
  void UpdateMenuItem() override;
  void AttachViews() override;

  // ------------------------------------------------------- overrides
  void AfterLoad() override;
  // A folder's entry opens its menu: a click is no choice. Shift and a
  // left click switch its triggers on or off.
  void MenuItemClick(IMenuEntry& entry) override;
  void MenuItemEvent(IMenuEntry& entry, TMouseButton button, TShiftState shift, int x, int y,
                     bool& handled) override;
  uint8_t ChangePermissions(const TUserIdentity& who, const TAccessLists& lists) override;
  void Relink(TCustomQymData* prev, TCustomQymData* next, TCustomQymFolder* parent,
              TCustomQymFile* ownerFile, bool moveViews) override;
  void Assign(const TCustomQymData* source) override;
  bool IsWritable() const override;
  bool CanDelete() const override;
  bool InheritsAutotextOptions() const override;
  bool InheritsApps() const override;
  void BeforeDestruction() override;
  ~TCustomQymFolder() override;

  // ---------------------------------------------------- phrase document
  // An opening tag in the folder's scope: "folder", "phrase", "variable"
  // and "separator" make a child that reads the element. `id` is the
  // tag's name looked up; the reader hands on only the tags that open an
  // item or a skipped section (OpensItem).
  virtual void ReadXMLTagStart(TPhraseElement& element, TXmlName id, TPhraseDocumentReader& reader);
  void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) override;
  // The end of the folder's element: a folder whose tool bar was shown is
  // shown again when the load's update ends.
  void CompleteRead() override;
  void WriteXML(std::string& xml, bool withPermissions) override;
  // "<folder>", its elements, its children, "</folder>"; with
  // `skipReadOnly` left out when the user may not write it.
  void SaveToStream(std::string& xml, bool skipReadOnly) override;
  virtual void SaveChildrenToStream(std::string& xml, bool skipReadOnly);
  void CountStored(TStoredFootprint& footprint, int depth) const override;
  // How many elements deep the folder's own element stands in its file's
  // document (the file's root element is 1).
  int StoredElementDepth() const;
  // Raises ETooLargeToStore, with the item's name and the reason, when
  // its file could not be loaded again with `item` among this folder's
  // children; nothing is changed.
  void CheckStoredFits(const TCustomQymData& item);
  // The folder elements without "ro", "nodel" and "toolpath" (export).
  void WriteOptionsXML(std::string& xml);

  // Plain stores for the phrase-file reader.
  void LoadFolderFlags(bool inheritAutotextOptions, bool inheritSubs, bool inheritApps,
                       bool inheritSubApps, bool inheritAccess, bool inheritAdd);
  void LoadImportFlags(bool onlyImport, bool silent, bool optimize, bool doMerge);
  void LoadAllowExport(bool value) { allowExport_ = value; }

  bool MenuFilled() const override { return menuFilled_; }
  // Before the folder's submenu shows: its children's entries, and those of
  // its child folders, so that every folder listed shows whether it opens.
  // Nothing when the folder has no entry.
  void PrepareMenu();

 protected:
  TCustomQymFolder(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFile* ownerFile,
                   TCustomQymFolder* parent, const std::u16string& description,
                   const TSharedText& owner);

  // The folder's own submenu carries the separator and the new-phrase entry.
  bool HasNewPhraseEntries() const;
  // A folder's entry is made without its children's when the menus are
  // made on demand: they come with `PrepareMenu`.
  void ResetMenuFilled() { menuFilled_ = !MenusOnDemand(); }
  // The file that stores this folder's children.
  TCustomQymFile* ChildOwnerFile();
  // Makes an item of `kind` below this folder (not linked yet).
  TItemPtr MakeChild(TQymItemKind kind, const std::u16string& description,
                     std::u16string_view owner);
  // AddNew of a child the phrase document holds, dated as the load.
  TCustomQymData* AddNewForLoad(TQymItemKind kind, TPhraseDocumentReader& reader);
  // Deletes and frees every child in order (no checks, no counting up).
  void DestroyChildren();
  // Unlinks a child and frees it, counting it off this folder and its
  // ancestors.
  void FreeChild(TCustomQymData* item);
  void SetClearing(bool value) { clearing_ = value; }
  void ResetFolderOptions();
  // A folder's own lists decide who reads and writes it.
  const TQymPermissions& AccessPermissions() const override { return Permissions(); }

 private:
  // The folder's autotext options, and its application lists, given to `d`.
  void CopyAutotextOptionsTo(TQymData& d) const;
  void CopyAppsTo(TQymData& d) const;
  bool SetTriggerSwitch(bool& field, bool value, void (TQymData::*reregister)());
  void Link(TCustomQymData* item, TCustomQymData* prev, TCustomQymData* next);
  void Unlink(TCustomQymData* item);
  void CountInserted(TCustomQymData* item);
  void CountRemoved(TCustomQymData* item);
  bool InsertLinked(TCustomQymData* prev, TCustomQymData* next, TItemPtr& item, bool inherit);
  void CheckNoCycle(const TCustomQymData* item) const;
  void SetOwnerFileBelow(TCustomQymFile* file);
  void AddNewPhraseEntries();
  // Makes the entries of the children that have none.
  void FillMenu();
  bool MenusOnDemand() const;

  void WriteFolderElements(std::string& xml, bool withFileOptions);

  TCustomQymData* firstChild_ = nullptr;
  const TDateTime* newChildDate_ = nullptr;
  TCustomQymData* lastChild_ = nullptr;
  std::u16string toolbarFile_;
  std::u16string info_;
  std::u16string leftAdd_;
  std::u16string rightAdd_;
  int32_t childCount_ = 0;
  int32_t folderCount_ = 0;
  int32_t itemCount_ = 0;
  bool showInPopup_ = true;
  bool menuFilled_ = true;
  bool writable_ = true;
  bool doShortcuts_ = true;
  bool doAutotext_ = true;
  bool inheritAdd_ = false;
  bool inheritAutotextOptions_ = true;
  bool inheritSubs_ = false;
  bool inheritApps_ = false;
  bool inheritSubApps_ = false;
  bool inheritAccess_ = false;
  bool onlyImport_ = false;
  bool silent_ = false;
  bool optimize_ = false;
  bool doMerge_ = false;
  bool allowExport_ = true;
  bool readOnlyFlag_ = false;
  bool noDelete_ = false;
  bool clearing_ = false;
  bool toolbarDirty_ = false;
  bool toolbarShown_ = false;
  bool toolbarCollapsed_ = false;
  int32_t toolbarX_ = 0;
  int32_t toolbarY_ = 0;
  std::unique_ptr<IToolbarMenu> toolbar_;

  // IToolbarEvents
  void ToolbarClosed(int reason) override;
  void ToolbarMoved() override;
  void ToolbarTearOff(IMenuEntry* entry, int x, int y) override;
  void ToolbarDragStart(TToolbarDragStart& drag) override;
  void ToolbarDrop(TToolbarDrop& drop) override;
  void ToolbarItemCaption(IMenuEntry& entry) override;
  // Takes the position from the tool bar's window.
  void TakeToolbarPosition();
  // The position file in the documents folder; empty when the stored name
  // is not a bare file name.
  std::u16string ToolbarFilePath() const;
};

// An ordinary folder.
class TQymFolder : public TCustomQymFolder {
 public:
  TQymFolder(TQymMainFile* mainFile, TCustomQymFile* ownerFile, TCustomQymFolder* parent,
             const std::u16string& description, const TSharedText& owner);

 protected:
  std::u16string DefaultDescription() const override;
};

}  // namespace qym
