#include "store/main_file.h"

namespace qym {

TQymMainFile::TQymMainFile(IDataTree* tree, IMenuEntry* trayRoot, IMenuEntryFactory* menuFactory,
                           IHotkeyWindow* hotkeyWindow, const TUserIdentity& identity)
    : TCustomQymFile(ikMainFile, this, nullptr, StoreText(txtMainFileDescription),
                     TSharedText(identity.User)),
      identity_(identity),
      sharedUserName_(identity.User),
      tree_(tree),
      trayRoot_(trayRoot),
      menuFactory_(menuFactory),
      triggerIndex_(hotkeyWindow) {
  Permissions().SetOwner(sharedUserName_);
  if (tree_) SetTreeNodeRaw(tree_->AddChild(nullptr, this));
  SetMenuItemRaw(trayRoot_);
}

TQymMainFile::~TQymMainFile() { TearDownTree(); }

void TQymMainFile::TearDownTree() {
  if (torndown_) return;
  torndown_ = true;
  BeforeDestruction();
}

bool TQymMainFile::CreateMenuItem() {
  for (TCustomQymData* c = FirstChild(); c; c = c->Next()) c->SetMenuVisible(true);
  return true;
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

void TQymMainFile::RefreshMenuItems(TCustomQymFolder* folder) {
  for (TCustomQymData* c = folder->FirstChild(); c; c = c->Next()) {
    c->UpdateMenuItem();
    if (TCustomQymFolder* f = c->AsFolder()) RefreshMenuItems(f);
  }
}

}  // namespace qym
