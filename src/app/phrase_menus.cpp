/*
 * Fills, shows and steers two popup menus: the tray menu and the one at the caret, which offers a
 * folder, matches or suggestions. Each of the three Show methods refills the caret menu; its show
 * and hide handlers then keep the key mode and the monitor's popup state in step. Keys arrive
 * through PhraseMenuKey while the target keeps the keyboard, or through CursorKeyDown when a
 * hotkey opened the menu. Deleting an entry runs in two steps, DeleteFromPopup and later
 * AskMenuQuestion, and while the question is open asking_ blocks refilling the menu.
 */
#include "app/phrase_menus.h"

#include <utility>

#include "controls/popup/popup_style.h"
#include "services/program_messages.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/store_environment.h"

namespace qym {

namespace {

using popup::TExMenuItem;
using popup::TExPopupMenu;

constexpr uint8_t kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B;
constexpr uint8_t kVkDelete = 0x2E;
constexpr uint8_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr int txtPhraseMenuInfo = 709;
constexpr int txtExecuteKeyWords = 716;
constexpr int txtDeletePhraseQuestion = 821;
constexpr int txtDeletePhraseCaption = 824;

// The four arrow codes are consecutive, Left 0x25 to Down 0x28, so a range check is enough.
bool IsArrow(uint8_t key) { return key >= kVkLeft && key <= kVkDown; }

}  // namespace

TPhraseMenus::TPhraseMenus(popup::IPopupSystem& system, TTypingMonitor& monitor, IHookThread& hook, bool dragDrop)
    : system_(system),
      monitor_(monitor),
      hook_(hook),
      factory_(system, dragDrop),
      tray_(NewItemPopupMenu(system)),
      cursor_(NewItemPopupMenu(system)),
      cursorView_(*cursor_),
      dragDrop_(dragDrop) {
  ApplyStyle(popup::PopupStyle());
  cursor_->UseNoOverlapRect = true;
  cursor_->ExecuteKey = execKey_;
  cursor_->ExecuteKeyText = StoreText(txtExecuteKeyWords);
  cursor_->SetInfoMessage(StoreText(txtPhraseMenuInfo));
  cursor_->OnPopup = [this](TExPopupMenu&) { CursorPopupShown(); };
  cursor_->OnHide = [this](TExPopupMenu&, popup::THideReason reason) { CursorPopupHidden(reason); };
  cursor_->OnKeyDown = [this](TExPopupMenu&, uint16_t& key, TShiftState shift) { CursorKeyDown(key, shift); };
  auto caption = [this](TExPopupMenu&, TExMenuItem* item) { SubMenuCaption(item); };
  cursor_->OnSubMenuPopup = caption;
  // The tray menu's entries are the main file's own, made as each folder's
  // submenu is about to show.
  tray_->OnBeforePopup = [this](TExPopupMenu&) {
    if (mainFile_) mainFile_->PrepareMenu();
  };
  // The order matters: SubMenuCaption renames the last entry of the submenu, so the entries have
  // to be made first.
  tray_->OnSubMenuPopup = [this](TExPopupMenu&, TExMenuItem* item) {
    PrepareTraySubmenu(item);
    SubMenuCaption(item);
  };
  for (TExPopupMenu* menu : {tray_.get(), cursor_.get()}) {
    menu->OnDragStart = [this](TExPopupMenu&, TExMenuItem* item, int, int, popup::TExPopupDragType& type) {
      type = DragStart(TItemMenuEntry::ItemOf(TItemMenuEntry::Of(item)));
    };
    menu->OnDragEnd = [this](TExPopupMenu& sender, TExMenuItem* item, int x, int y, popup::TExPopupDragType& type) {
      DragEnd(sender, item, x, y, type);
    };
  }
}

// The handlers capture this. Those for showing, hiding, keys and drags are cleared so that a menu
// going away cannot call into an object already being destroyed.
TPhraseMenus::~TPhraseMenus() {
  // The tree's entries go with the main file, before the menus.
  cursor_->OnHide = nullptr;
  cursor_->OnPopup = nullptr;
  cursor_->OnKeyDown = nullptr;
  for (TExPopupMenu* menu : {tray_.get(), cursor_.get()}) {
    menu->OnDragStart = nullptr;
    menu->OnDragEnd = nullptr;
  }
}

void TPhraseMenus::ApplyStyle(const popup::TPopupStyle& style) {
  for (popup::TExPopupMenu* menu : {tray_.get(), cursor_.get()}) {
    popup::ApplyPopupStyle(*menu, style);
    menu->SetShowInfo(style.ShowInfo);
  }
}

// The key is kept twice: execKey_ serves PhraseMenuKey while the target has the keyboard, the
// menu's own copy serves it when it has the keyboard itself.
void TPhraseMenus::SetExecKey(uint8_t key) {
  execKey_ = key;
  cursor_->ExecuteKey = key;
}

// ------------------------------------------------------ the menu at the caret

void TPhraseMenus::PrepareCursorMenu(const macros::TRect& caret, int maxCaptionLength, const std::u16string& info) {
  // The entries are being replaced, so a remembered one would point at a freed entry.
  pendingDelete_ = nullptr;
  cursor_->SetNoOverlapRect({caret.Left, caret.Top, caret.Right, caret.Bottom});
  // Copied at each showing because ShowSuggestions overwrites the column colors; without this the
  // next phrase menu would keep the suggestions' color.
  for (int c = 0; c < popup::kColumnCount; ++c) {
    cursor_->SetColumnColor(c, tray_->GetColumnColor(c));
    cursor_->SetColumnHighlightColor(c, tray_->GetColumnHighlightColor(c));
    cursor_->SetColumnTextColor(c, tray_->GetColumnTextColor(c));
    cursor_->SetColumnSelectedTextColor(c, tray_->GetColumnSelectedTextColor(c));
  }
  cursor_->SetMaxCaptionLength(maxCaptionLength);
  cursor_->SetInfoMessage(info);
}

void TPhraseMenus::ShowFolderPopup(TCustomQymFolder& folder, const macros::TRect& caret, int mode,
                                   std::u16string_view appName, bool withNewItem) {
  // AskDelete still uses an entry of this menu while the question is open, and filling the menu
  // again would free it.
  if (asking_) return;
  // The tray menu's look and caption length, and the info line.
  PrepareCursorMenu(caret, tray_->MaxCaptionLength(), StoreText(txtPhraseMenuInfo));
  folder.ShowPopupMenu(caret.Right, caret.Bottom, &cursorView_, mode, appName, withNewItem);
}

void TPhraseMenus::ShowMatchPopup(const macros::TRect& caret, std::u16string_view appName,
                                  const std::vector<TQymData*>& items) {
  if (asking_) return;
  // Closing as replaced keeps CursorPopupHidden from resetting the popup state, which is needed
  // below to tell whether a hotkey opened this menu.
  cursor_->ClosePopup(popup::hrReplaced);
  TExMenuItem& root = cursor_->Items();
  root.Clear();
  root.SetData(nullptr);
  monitor_.ClearPopupMatches();
  PrepareCursorMenu(caret, tray_->MaxCaptionLength(), StoreText(txtPhraseMenuInfo));

  // An item whose folder is offered too is reached through that folder.
  std::vector<TQymData*> offered;
  // With folder F and a phrase inside F both matching, only F stays in the list. The test against
  // the item itself keeps a folder from being dropped on its own account.
  for (TQymData* item : items) {
    bool inside = false;
    for (const TQymData* other : items)
      if (const TCustomQymFolder* folder = other->AsFolder(); folder && other != item && item->IsInside(folder))
        inside = true;
    if (!inside) offered.push_back(item);
  }
  const bool fromHotkey = monitor_.PopupFromHotkey();
  IMenuEntry& rootEntry = RootEntryOf(*cursor_);
  // A lone folder needs no level of its own: its contents go straight into the root instead of a
  // submenu.
  if (offered.size() == 1 && offered[0]->IsFolder()) {
    monitor_.AddPopupMatch(offered[0]);
    offered[0]->AsFolder()->BuildPopupMenu(&rootEntry, appName, fromHotkey);
  } else {
    // The number of folders placed so far is also the place of the next one. Phrase A, folder F,
    // phrase B, folder G grow as A; F A; F A B; F G A B.
    int folders = 0;
    for (TQymData* item : offered) {
      monitor_.AddPopupMatch(item);
      std::unique_ptr<IMenuEntry> entry = item->CreateStandaloneMenuItem();
      if (!entry) continue;
      // The pointer is taken before the entry is moved into the root, since the folder's submenu
      // is built on it afterwards.
      IMenuEntry* placed = entry.get();
      TCustomQymFolder* folder = item->AsFolder();
      if (folder && folder->ShowInPopup()) {
        // Folders lead, in their order, as sub-menus.
        rootEntry.InsertEntry(folders++, std::move(entry));
        folder->BuildPopupMenu(placed, appName, fromHotkey);
      } else {
        rootEntry.InsertEntry(rootEntry.Count(), std::move(entry));
      }
    }
  }
  // Entries can exist and all be hidden. Then there is no sound, no state change and no empty
  // menu.
  bool any = false;
  for (const TExMenuItem* e = root.FirstChild(); e && !any; e = e->NextSibling()) any = e->ItemVisible();
  if (!any) return;
  if (host_) host_->PlayPopupSound();
  monitor_.SetPopupState(psMatches);
  if (fromHotkey && host_) host_->BringOwnToFront();
  cursorView_.PopupAt(caret.Right, caret.Bottom, fromHotkey ? 2 : 1);
}

void TPhraseMenus::ShowSuggestions(const std::vector<TSuggestionEntry>& entries, const macros::TRect& caret,
                                   const TSuggestionLook& look, TSuggestionAction choose, TSuggestionAction remove) {
  if (asking_) return;
  cursor_->ClosePopup(popup::hrReplaced);
  TExMenuItem& root = cursor_->Items();
  root.Clear();
  root.SetData(nullptr);
  PrepareCursorMenu(caret, look.MaxCaptionLength, look.InfoMessage);
  for (int c = 0; c < popup::kColumnCount; ++c) cursor_->SetColumnColor(c, look.Color);
  // Kept as a member because removal happens later, in AskDelete, which picks it by the monitor's
  // state psSuggestions. That state is not set here.
  removeSuggestion_ = std::move(remove);
  // One copy of the action is shared by the click handlers and lives as long as any of them. The
  // text in column 0 is what identifies the suggestion to it.
  auto shared = std::make_shared<TSuggestionAction>(std::move(choose));
  for (const TSuggestionEntry& e : entries) {
    TExMenuItem* entry = root.Add(std::make_unique<TItemMenuEntry>(TMenuEntryRole::Plain));
    entry->SetColumnText(0, e.Text);
    if (!e.Info.empty()) entry->SetColumnText(1, e.Info);
    entry->SetMenuColor(look.Color);
    entry->OnClick = [shared](TExMenuItem& sender) {
      if (*shared) (*shared)(sender.GetColumnText(0));
    };
  }
  cursorView_.PopupAt(caret.Right, caret.Bottom, 1);
}

// Top level only, and hidden entries are included, such as one whose phrase was just deleted.
std::vector<std::u16string> TPhraseMenus::PhraseMenuTexts() const {
  std::vector<std::u16string> texts;
  for (const TExMenuItem* e = cursor_->Items().FirstChild(); e; e = e->NextSibling()) texts.push_back(e->GetColumnText(0));
  return texts;
}

bool TPhraseMenus::PhraseMenuOpen() const { return cursor_->Shown(); }

void TPhraseMenus::DeleteFromPopup(TExMenuItem* entry) {
  if (!entry || !host_ || asking_) return;
  // Only the last entry is remembered. If Delete comes twice before the question runs, the second
  // AskMenuQuestion finds nothing pending and returns.
  pendingDelete_ = entry;
  host_->PostMenuQuestion();
}

void TPhraseMenus::AskMenuQuestion() {
  TExMenuItem* entry = std::exchange(pendingDelete_, nullptr);
  if (!entry || asking_ || !cursor_->Shown()) return;
  // Kept shown while the question has the front; the keys typed at the
  // question are not held back for the menu.
  struct TAsking {
    TPhraseMenus& menus;
    bool hides;
    ~TAsking() {
      menus.asking_ = false;
      menus.cursor_->HideOnDeactivate = hides;
    }
  } asking{*this, cursor_->HideOnDeactivate};
  // Must follow the creation of the guard, which has saved the old HideOnDeactivate and puts it
  // back on every way out, early returns and exceptions included.
  asking_ = true;
  cursor_->HideOnDeactivate = false;
  hook_.PostHookMessage(HM_PopupKeysAll, 0);
  // The keys handled before the Delete are sent to the target, and read
  // by it, before the question takes the front.
  const unsigned showing = cursorShowings_;
  monitor_.KeysReachTarget();
  if (host_) host_->WaitForTargetToReadKeys();
  if (showing != cursorShowings_ || !cursor_->Shown()) return;
  // Both are read before the question, as the answer or a closing menu can change the monitor's
  // state.
  const bool suggestion = monitor_.PopupState() == psSuggestions;
  const bool hadKeyboard = monitor_.PopupFromHotkey();
  AskDelete(entry);
  // The suggestions offered before the answer are out of date: their menu
  // hides. A phrase menu beside the target's caret stays, without the
  // phrase deleted; one that had the keyboard (opened by a hotkey) has
  // lost it to the target for good and closes, as when any other window
  // takes it (it heard that it lost the keyboard while the question
  // showed, when it had to stay).
  if (suggestion || (hadKeyboard && showing == cursorShowings_)) cursor_->ClosePopup(popup::hrClosed);
}

void TPhraseMenus::AskDelete(TExMenuItem* entry) {
  if (monitor_.PopupState() == psSuggestions) {
    if (removeSuggestion_) removeSuggestion_(entry->GetColumnText(0));
    return;
  }
  TItemMenuEntry* itemEntry = TItemMenuEntry::Of(entry);
  TCustomQymData* data = itemEntry && itemEntry->Role() == TMenuEntryRole::Item ? itemEntry->Data() : nullptr;
  if (!data || !data->IsPhrase() || !host_) return;
  // The menu can close or be refilled while the question waits for its answer; the entry is
  // touched only if the showing is still the same.
  const unsigned showing = cursorShowings_;
  if (host_->ConfirmPhraseDelete(StoreText(txtDeletePhraseCaption), StoreText(txtDeletePhraseQuestion)) &&
      showing == cursorShowings_) {
    // The entry stays until the menu is filled again (its window may be
    // the one handling the key), hidden and without its phrase.
    entry->SetData(nullptr);
    entry->SetItemVisible(false);
    // The monitor may hold the phrase as one of the offered matches, so it has to let go before
    // the phrase is deleted.
    monitor_.ForgetItem(data);
    data->Delete();
  }
  // The question took the front, so the target gets it back whether the answer was yes or no.
  host_->ActivateTarget();
}

void TPhraseMenus::CloseMenus() {
  // As replaced, the caret menu closes without resetting the monitor's popup state.
  cursor_->ClosePopup(popup::hrReplaced);
  tray_->ClosePopup(popup::hrClosed);
}

void TPhraseMenus::ClearPhraseMenu() { cursor_->Items().Clear(); }

void TPhraseMenus::CloseToolbarSubmenus() {
  if (mainFile_) mainFile_->HideFloatingSubmenus();
}

// Tells which arrows the menu can use: 0 all of them, as some entry has a submenu; 1 only Up and
// Down; 3 none, as there is nothing to move to; 4 no menu or an empty one. Three plain entries
// give 1, but 3 if the second and third are hidden.
int TPhraseMenus::GetPopupKeyMode(const TExPopupMenu* menu) {
  if (!menu || !menu->Shown()) return 4;
  const TExMenuItem& root = menu->Items();
  const TExMenuItem* first = root.FirstChild();
  if (!first) return 4;
  if (root.GetCount() == 1) return first->GetCount() > 0 ? 0 : 3;
  for (const TExMenuItem* e = first; e; e = e->NextSibling())
    if (e->GetCount() > 0) return 0;
  for (const TExMenuItem* e = first->NextSibling(); e; e = e->NextSibling())
    if (e->ItemVisible()) return 1;
  return 3;
}

void TPhraseMenus::CursorPopupShown() {
  ++cursorShowings_;
  monitor_.SetPopupOrigin(1);
  // Until an arrow is used, Enter still belongs to the text being typed, so each showing starts
  // without one.
  popupArrowUsed_ = false;
  TExMenuItem& root = cursor_->Items();
  for (TExMenuItem* e = root.FirstChild(); e; e = e->NextSibling())
    if (e->ItemVisible() && !e->IsSeparator()) {
      root.SelectEntry(e);
      break;
    }
  // A menu opened by a hotkey has the keyboard and handles its own arrows, so no key mode is set
  // for it.
  if (!monitor_.PopupFromHotkey()) {
    popupKeyMode_ = GetPopupKeyMode(cursor_.get());
    monitor_.SetPopupKeyMode(popupKeyMode_);
  }
}

void TPhraseMenus::CursorPopupHidden(popup::THideReason reason) {
  // A menu kept shown while it lost the keyboard (to the question of a
  // Delete) is told so too: it still shows, and its state stays.
  if (cursor_->Shown()) return;
  ++cursorShowings_;
  pendingDelete_ = nullptr;
  hook_.PostHookMessage(HM_PopupKeysAll, 0);
  popupKeyMode_ = 4;
  // After a choice or a replacement the popup state is left for what follows, the output of the
  // chosen item or the next menu.
  if (reason != popup::hrExecuted && reason != popup::hrReplaced) monitor_.ResetPopupState();
}

void TPhraseMenus::PrepareTraySubmenu(TExMenuItem* item) {
  TItemMenuEntry* entry = TItemMenuEntry::Of(item);
  TCustomQymData* data = entry && entry->Role() == TMenuEntryRole::Item ? entry->Data() : nullptr;
  TCustomQymFolder* folder = data ? data->AsFolder() : nullptr;
  // A folder can also appear through other entries, such as those of the caret menu; only its own
  // entry is filled here.
  if (folder && folder->MenuItem() == entry) folder->PrepareMenu();
}

void TPhraseMenus::SubMenuCaption(TExMenuItem* item) {
  TItemMenuEntry* entry = TItemMenuEntry::Of(item);
  TCustomQymData* data = entry ? entry->Data() : nullptr;
  TCustomQymFolder* folder = data ? data->AsFolder() : nullptr;
  if (!folder || folder->Kind() == ikExtendedFile || folder->Kind() == ikMainFile || !folder->Writable()) return;
  // Without entries the index below would be -1. With four entries, number 3 gets the caption.
  if (entry->GetCount() == 0) return;
  const std::u16string text = StoreText(txtNewPhraseFromClipboard);
  if (!text.empty()) entry->Entry(entry->Count() - 1)->SetCaption(0, text);
}

// ------------------------------------------------------------------ drags

namespace {

TCustomQymFolder* FolderOf(TExMenuItem* item) {
  TItemMenuEntry* entry = TItemMenuEntry::Of(item);
  TCustomQymData* data = entry && entry->Role() == TMenuEntryRole::Item ? entry->Data() : nullptr;
  return data ? data->AsFolder() : nullptr;
}

}  // namespace

popup::TExPopupDragType TPhraseMenus::DragStart(TCustomQymData* data) {
  // Dragging a folder needs only floating toolbars to be on. Phrases and variables also need
  // dragDrop_ and a drag source, which carries out the drag inside this call.
  if (!floatingToolbars_ || !data) return popup::TExPopupDragType::pdtNone;
  if (data->AsFolder()) return popup::TExPopupDragType::pdtFolder;
  if (!dragDrop_ || !dragSource_ || !(data->IsPhrase() || data->IsVariable())) return popup::TExPopupDragType::pdtNone;
  return dragSource_->DragPhrase(*data) ? popup::TExPopupDragType::pdtItem : popup::TExPopupDragType::pdtNone;
}

void TPhraseMenus::ToolbarDragStart(TToolbarDragStart& drag) {
  switch (DragStart(TItemMenuEntry::ItemOf(drag.Source))) {
    case popup::TExPopupDragType::pdtFolder: drag.DragType = 1; break;
    case popup::TExPopupDragType::pdtItem: drag.DragType = 2; break;
    default: drag.DragType = 0; break;
  }
}

void TPhraseMenus::DragEnd(TExPopupMenu& menu, TExMenuItem* item, int x, int y, popup::TExPopupDragType& type) {
  // The folder is looked up before the menu closes, and the drag type is read before the next line
  // clears it.
  TCustomQymFolder* folder = type == popup::TExPopupDragType::pdtFolder ? FolderOf(item) : nullptr;
  type = popup::TExPopupDragType::pdtNone;
  if (!folder) return;
  menu.ClosePopup(popup::hrClosed);
  folder->ShowFloatingToolbar(x, y);
}

// ------------------------------------------------------------------- keys

bool TPhraseMenus::IsPopupKey(uint8_t key, int mode) const {
  // Arrows count only in the modes that use them: in mode 1 Up and Down do, Left and Right do not.
  // Enter counts as the execute key or once an arrow was used, except in mode 4.
  switch (key) {
    case kVkUp:
    case kVkDown: return mode == 0 || mode == 1;
    case kVkLeft:
    case kVkRight: return mode == 0 || mode == 2;
    default: break;
  }
  if (key == execKey_ || (key == kVkReturn && popupArrowUsed_)) return mode != 4;
  // Letters and other keys count as popup keys in any mode, so PhraseMenuKey does not close the
  // menu on them and typing goes on beside it.
  return key != kVkReturn;
}

void TPhraseMenus::CloseByKey() {
  // Read before closing, because hiding the menu resets the popup state.
  const bool fromHotkey = monitor_.PopupFromHotkey();
  cursor_->ClosePopup(popup::hrClosed);
  if (fromHotkey && host_) host_->ActivateTarget();
}

void TPhraseMenus::CursorKeyDown(uint16_t& key, TShiftState shift) {
  // The menu has the keyboard (opened by a hotkey): Delete on a phrase.
  if (key == kVkDelete && shift == 0) {
    DeleteFromPopup(cursor_->SelectedEntry());
    key = 0;
  }
}

bool TPhraseMenus::PhraseMenuKey(uint8_t key, TShiftState shift, bool& consumed) {
  // The result says whether the menu handled the key. consumed is set only for the Enter of a
  // focused menu and for a key that executes the selection; Escape, Tab and arrows return true
  // without it.
  consumed = false;
  if (!cursor_->Shown() || asking_) return false;
  if (key == kVkEscape || (key == kVkTab && execKey_ != kVkTab)) {
    CloseByKey();
    return true;
  }
  if (key == kVkReturn && monitor_.PopupFromHotkey()) {
    // The focused menu takes Enter itself.
    consumed = true;
    return true;
  }
  TExMenuItem* active = cursor_->ActiveItem();
  if (!active || monitor_.PopupFromHotkey()) return false;
  const int mode = popupKeyMode_;
  if (IsArrow(key) && IsPopupKey(key, mode)) {
    // The first arrow turns attention to the menu: from now on Enter executes the selection and
    // Delete asks about it. The hook is told as well.
    popupArrowUsed_ = true;
    hook_.PostHookMessage(HM_PopupKeyUsed, 1);
    switch (key) {
      case kVkUp: active->SelectPrevious(true); break;
      case kVkDown: active->SelectNext(true); break;
      case kVkLeft: active->CloseToParent(); break;
      case kVkRight: active->OpenSelectedSubMenu(); break;
      default: break;
    }
    return true;
  }
  if ((key == execKey_ || (key == kVkReturn && popupArrowUsed_)) && mode != 4) {
    consumed = true;
    active->ExecuteSelected();
    return true;
  }
  // Another key leaves the menu and goes on to the program typed in.
  if (key == kVkReturn || !IsPopupKey(key, mode)) {
    // Reached by Enter before any arrow was used, or by an arrow the mode has no use for, such as
    // Left in a menu without submenus.
    cursor_->ClosePopup(popup::hrClosed);
    return false;
  }
  // Caps Lock counts as a modifier too, so Delete with it on does not bring up the question.
  // Before an arrow was used, Delete is left to the text in the target.
  constexpr TShiftState kAnyModifier = macros::mbShift | macros::mbAlt | macros::mbCtrl | macros::mbCapsLock;
  if (key == kVkDelete && popupArrowUsed_ && (shift & kAnyModifier) == 0) DeleteFromPopup(cursor_->SelectedEntry());
  return false;
}

}  // namespace qym
