// The program's two long-lived phrase menus: the tray menu, whose entries
// the phrase tree keeps in step with itself (it is the main phrase file's
// menu), and the phrase menu at the caret, which a folder fills on demand
// when its autotext is typed. The phrase menu never takes the keyboard from
// the program the user types in: the hook library holds back the arrow
// keys the menu uses and the typing monitor hands them here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/hook_messages_port.h"
#include "app/learn_controller.h"
#include "app/menu_entries.h"
#include "app/typing_monitor.h"
#include "controls/popup/popup_style.h"
#include "macros/target_window.h"
#include "store/main_file_event_port.h"

namespace qym {

class TQymMainFile;
class TQymData;
class TCustomQymData;

// What the phrase menu at the caret asks of the main window around it.
class IPhraseMenuHost {
 public:
  virtual ~IPhraseMenuHost() = default;
  // The question before a phrase is deleted from the menu (Yes and No, No
  // the default, set to the foreground): true for Yes.
  virtual bool ConfirmPhraseDelete(const std::u16string& caption, const std::u16string& text) = 0;
  // `TPhraseMenus::AskMenuQuestion` is called once the messages waiting
  // now have been handled.
  virtual void PostMenuQuestion() = 0;
  // The target window has read the keys sent to it so far: the question
  // takes the keyboard from it next.
  virtual void WaitForTargetToReadKeys() = 0;
  // The target window comes to the foreground again.
  virtual void ActivateTarget() = 0;
  // The program comes to the foreground: a menu opened by a hotkey takes
  // the keyboard.
  virtual void BringOwnToFront() = 0;
  virtual void PlayPopupSound() = 0;
};

// A phrase dragged out of a menu or a tool bar with "-dragdrop": offered to
// the system's drag loop, which has ended when this returns; false when
// nothing could be offered.
class IPhraseDragSource {
 public:
  virtual ~IPhraseDragSource() = default;
  virtual bool DragPhrase(TCustomQymData& item) = 0;
};

class TPhraseMenus {
 public:
  TPhraseMenus(popup::IPopupSystem& system, TTypingMonitor& monitor, IHookThread& hook, bool dragDrop);
  ~TPhraseMenus();

  // `TrayPopup` and its root, which the main phrase file fills.
  popup::TExPopupMenu& TrayMenu() { return *tray_; }
  IMenuEntry& TrayRoot() { return RootEntryOf(*tray_); }
  // `CursorPopup`, the phrase menu at the caret.
  popup::TExPopupMenu& CursorMenu() { return *cursor_; }
  IMenuEntryFactory& Factory() { return factory_; }
  // Both menus take the popup style's look (colours, info colours, delays,
  // hints, caption length and the info line's switch): at once, for the
  // next time they show. The menu at the caret takes the tray menu's
  // colours again each time it shows.
  void ApplyStyle(const popup::TPopupStyle& style);
  void SetMainFile(TQymMainFile* mainFile) { mainFile_ = mainFile; }
  // None: nothing is asked, deleted, activated or played.
  void SetHost(IPhraseMenuHost* host) { host_ = host; }

  // "-float" and the expert switch: a folder dragged out of the tray menu
  // or the phrase menu at the caret becomes a floating tool bar where it is
  // dropped.
  void SetFloatingToolbars(bool on) { floatingToolbars_ = on; }
  // With "-dragdrop" too, a phrase or variable dragged out of a menu or a
  // floating tool bar goes to `source` (none: it is not dragged).
  void SetDragSource(IPhraseDragSource* source) { dragSource_ = source; }
  // Dragging starts in a floating tool bar (the main file's event): the
  // same rule as in the two menus.
  void ToolbarDragStart(TToolbarDragStart& drag);

  // The key that executes the selected entry ("ExecKey", a virtual key;
  // Tab by default).
  uint8_t ExecKey() const { return execKey_; }
  void SetExecKey(uint8_t key);

  // A folder's items as the phrase menu at the caret, beside the caret
  // rectangle it must not cover; `mode` 1 typed, 2 from a hotkey.
  void ShowFolderPopup(TCustomQymFolder& folder, const macros::TRect& caret, int mode, std::u16string_view appName,
                       bool withNewItem);
  // `ShowMatchPopup`: the items an autotext or a hotkey matched, as the
  // phrase menu at the caret beside the caret rectangle it must not cover.
  // An item inside a folder that is offered too is left out; a single
  // folder fills the menu with its children; otherwise folders come first
  // as sub-menus, then the other items in their order. Opened by a hotkey
  // (`PopupFromHotkey`) the menu takes the keyboard, otherwise it leaves it
  // with the program typed in. Nothing while the main phrase file loads or
  // saves, the program is switched off or its editor is shown (`allowed`).
  void ShowMatchPopup(const macros::TRect& caret, std::u16string_view appName, const std::vector<TQymData*>& items);
  // Auto-learn's suggestions as the phrase menu at the caret, beside the
  // caret rectangle it must not cover: one entry per suggestion, best
  // first, in the suggestion menu's look. `choose` gets the text of the
  // entry chosen (the execute key, Enter after an arrow, a click),
  // `remove` the text of the entry the Delete key was pressed on.
  using TSuggestionAction = std::function<void(const std::u16string&)>;
  void ShowSuggestions(const std::vector<TSuggestionEntry>& entries, const macros::TRect& caret,
                       const TSuggestionLook& look, TSuggestionAction choose, TSuggestionAction remove);
  // The column-0 texts of the phrase menu's entries, top first.
  std::vector<std::u16string> PhraseMenuTexts() const;
  bool PhraseMenuOpen() const;
  // `ClosePopups`' menus: the phrase menu with reason 3, the tray menu
  // with reason 2.
  void CloseMenus();
  void ClearPhraseMenu();
  // The open submenus of the floating tool bars close.
  void CloseToolbarSubmenus();

  // Key processing of the open phrase menu (a key the hook reported with or
  // without a character): true when the menu handled it; `consumed` when
  // its character must not reach character processing.
  bool PhraseMenuKey(uint8_t key, TShiftState shift, bool& consumed);
  // The question of the last Delete on an entry (whether to delete the
  // phrase or the suggestion), when the menu still shows that entry. It
  // is not asked inside the key's handling: the keys typed before the
  // Delete go to the target first, and the keys typed at the question are
  // the question's. The menu stays shown and takes no key while the
  // question is open; a menu of suggestions hides once it is answered.
  void AskMenuQuestion();
  bool Asking() const { return asking_; }

  // `IsPopupKey` and `GetPopupKeyMode` (0 all arrows, 1 Up and Down, 2 Left
  // and Right, 3 none, 4 no menu).
  bool IsPopupKey(uint8_t key, int mode) const;
  static int GetPopupKeyMode(const popup::TExPopupMenu* menu);
  int PopupKeyMode() const { return popupKeyMode_; }
  bool PopupArrowUsed() const { return popupArrowUsed_; }

 private:
  // The caret menu beside the caret rectangle in the tray menu's look.
  void PrepareCursorMenu(const macros::TRect& caret, int maxCaptionLength, const std::u16string& info);
  // `DeleteFromPopup`: Delete on an entry of the caret menu; its question
  // waits for `AskMenuQuestion`.
  void DeleteFromPopup(popup::TExMenuItem* entry);
  void AskDelete(popup::TExMenuItem* entry);
  void CursorPopupShown();
  void CursorPopupHidden(popup::THideReason reason);
  void SubMenuCaption(popup::TExMenuItem* item);
  // The entries of a tray submenu's child folders, before it shows.
  void PrepareTraySubmenu(popup::TExMenuItem* item);
  void CursorKeyDown(uint16_t& key, TShiftState shift);
  // Drags out of the tray menu and the phrase menu at the caret.
  // A folder is torn off (pdtFolder); a phrase is dragged out (pdtItem).
  popup::TExPopupDragType DragStart(TCustomQymData* data);
  void DragEnd(popup::TExPopupMenu& menu, popup::TExMenuItem* item, int x, int y, popup::TExPopupDragType& type);
  // The phrase menu closes with reason 2; one opened by a hotkey gives the
  // keyboard back to the target.
  void CloseByKey();

  popup::IPopupSystem& system_;
  TTypingMonitor& monitor_;
  IHookThread& hook_;
  TPopupEntryFactory factory_;
  std::unique_ptr<popup::TExPopupMenu> tray_;
  std::unique_ptr<popup::TExPopupMenu> cursor_;
  TMenuView cursorView_;
  TQymMainFile* mainFile_ = nullptr;
  IPhraseMenuHost* host_ = nullptr;
  IPhraseDragSource* dragSource_ = nullptr;
  TSuggestionAction removeSuggestion_;
  // The entry a Delete was pressed on, until its question is asked; the
  // menu's showings, to tell an entry gone with its menu.
  popup::TExMenuItem* pendingDelete_ = nullptr;
  unsigned cursorShowings_ = 0;
  bool asking_ = false;
  int popupKeyMode_ = 4;
  uint8_t execKey_ = 9;
  bool popupArrowUsed_ = false;
  bool floatingToolbars_ = false;
  bool dragDrop_ = false;
};

}  // namespace qym
