// The root of the item tree as the items see it: the user identity that
// permission checks compare against, the phrase tree and the tray menu the
// items show themselves in, the events, the menu options, the trigger
// indexes, and the making of included files and automatic lists. The main
// phrase file derives from this class.
#pragma once

#include "store/main_file_events.h"
#include "store/permissions.h"
#include "store/phrase_file.h"
#include "store/trigger_index.h"

namespace qym {

class TQymMainFile : public TCustomQymFile {
 public:
  // Removes the whole tree (views, index entries, children) while the main
  // file still stands. A derived main file whose members the items reach
  // while they go calls `TearDownTree` at the start of its own destructor.
  ~TQymMainFile() override;

  const TUserIdentity& UserIdentity() const { return identity_; }
  const std::u16string& UserName() const { return identity_.User; }
  const std::u16string& Domain() const { return identity_.Domain; }
  const std::u16string& Groups() const { return identity_.Groups; }
  // The user name as the owner text new items share.
  const TSharedText& SharedUserName() const { return sharedUserName_; }

  IDataTree* DataTree() const { return tree_; }
  IMenuEntry* TrayRoot() const { return trayRoot_; }
  IMenuEntryFactory* MenuFactory() const { return menuFactory_; }
  IMainFileEvents* Events() const { return events_; }
  void SetEvents(IMainFileEvents* events) { events_ = events; }

  bool ShowShortcutInMenu() const { return showShortcutInMenu_; }
  bool ShowAutotextInMenu() const { return showAutotextInMenu_; }
  // A change refreshes the popup entry of every item of the tree.
  void SetShowShortcutInMenu(bool value);
  void SetShowAutotextInMenu(bool value);

  // The autotext and hotkey indexes the items register in.
  ITriggerIndex& Triggers() { return triggerIndex_; }
  TTriggerIndex& TriggerIndex() { return triggerIndex_; }
  const TTriggerIndex& TriggerIndex() const { return triggerIndex_; }
  // Makes an included file (kind 2) or an automatic list (kind 7) below
  // `parent`; the phrase files implement it.
  virtual TItemPtr NewFileItem(TQymItemKind kind, TCustomQymFolder* parent,
                               const std::u16string& description, std::u16string_view owner) = 0;

  // The main file has no popup entry of its own: the tray menu is its
  // entry, and its children get theirs.
  bool CreateMenuItem() override;

 protected:
  // `hotkeyWindow` is the window phrase hotkeys are registered for.
  TQymMainFile(IDataTree* tree, IMenuEntry* trayRoot, IMenuEntryFactory* menuFactory,
               IHotkeyWindow* hotkeyWindow, const TUserIdentity& identity);

  // Views, index entries and children go, in the order of the item
  // teardown; runs once.
  void TearDownTree();

 private:
  void RefreshMenuItems(TCustomQymFolder* folder);

  TUserIdentity identity_;
  TSharedText sharedUserName_;
  IDataTree* tree_;
  IMenuEntry* trayRoot_;
  IMenuEntryFactory* menuFactory_;
  IMainFileEvents* events_ = nullptr;
  TTriggerIndex triggerIndex_;
  bool showShortcutInMenu_ = true;
  bool showAutotextInMenu_ = false;
  bool torndown_ = false;
};

}  // namespace qym
