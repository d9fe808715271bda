// The detail frames of the editor: one per item kind, created once and
// reused for every item of the kind. Each answers the same protocol: it
// takes an item and fills its controls (`LoadItem`), writes the controls
// back through the item's setters (`StoreItem`) and places and enables
// its controls for the item, the mode and the rights (`UpdateLayout`).
// A frame never changes an item except through the item model.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "controls/unicode/hotkey_edits.h"
#include "controls/unicode/spin_edit.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "macros/win32/macro_insert_dialogs.h"
#include "services/hotkeys.h"

namespace qym {

class TCustomQymData;
struct TEditorSettings;

// A single-line edit that reports losing the focus.
class TExitEdit : public TUniEdit {
 public:
  TNotifyEvent OnExit;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A single-line edit with a context menu of the program's own.
class TMenuEdit : public TUniEdit {
 public:
  std::function<void(int x, int y)> OnContextMenu;  // screen point

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A boundary list's entry was chosen (the frames and the new-phrase
// dialog): "Custom" asks for the character set, keeps the set the user
// typed (the earlier one when the question is cancelled) and selects the
// entry that set names; "None" in the prefix list shows optional dialog 15.
void BoundaryListChosen(TUniComboBox& list, bool prefix, std::u16string& chars, TUniForm* owner);

class TCustomQymData;
// What the macro insertion dialogs opened from an item's frame or dialog
// need: the autotexts of the item's main phrase file, which of them are
// ambiguous, the mail setting, the menu switches and the window they are
// centred on.
macros::TMacroDialogHost EditorMacroHost(const TCustomQymData* item, const macros::TMacroMenuSwitches& switches,
                                         int mailMode, HWND owner);

// A label that reports a click (the application line's text and link).
class TClickLabel : public TUniLabel {
 protected:
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

class TDetailFrame : public TUniPanel {
 public:
  explicit TDetailFrame(int slot);
  int Slot() const { return slot_; }

  // Takes the item and makes the frame visible; nothing for an item of
  // another kind. With `descriptionOnly` only the description is read.
  virtual void LoadItem(TCustomQymData* item, bool descriptionOnly) = 0;
  // Writes every control value through the item's setters.
  virtual void StoreItem() {}
  virtual void UpdateLayout() {}
  // A hotkey the system delivered goes into the shortcut control when it
  // has the focus.
  virtual void TakeHotkey(TExShortcut hotkey) { (void)hotkey; }
  virtual TExitEdit* DescEdit() { return nullptr; }
  virtual TVisualHotkeyEdit* ShortEdit() { return nullptr; }
  // The edit that holds a field of the quick search's hits (1
  // description, 2 autotext, 3 phrase text); none when the frame shows
  // no such field.
  virtual TUniCustomEdit* SearchFieldEdit(int field) { return field == 1 ? DescEdit() : nullptr; }
  // `ClearFrameSelection`: no edit of the frame keeps a selection.
  void ClearSelection();
  // `SelectInEdit`: the characters of a hit (1-based position) selected
  // in the edit of its field.
  void SelectHit(int field, int position, int length);

  TCustomQymData* Item() const { return item_; }
  void ClearItem() { item_ = nullptr; }
  void SetExpertMode(bool on) { expertMode_ = on; }
  bool ExpertMode() const { return expertMode_; }
  void SetHiddenFeatures(bool on) { hiddenFeatures_ = on; }

  // The main window's handlers (wired at creation).
  std::function<void(TDetailFrame&)> OnDescExit;
  std::function<void(TVisualHotkeyEdit&)> OnHotkeyExit;
  std::function<void()> OnToggleSimpleMode;

 protected:
  TCustomQymData* item_ = nullptr;
  bool expertMode_ = false;
  bool hiddenFeatures_ = false;

 private:
  int slot_;
};

// `TSepFrame`: a separator has nothing to edit.
class TSepFrame : public TDetailFrame {
 public:
  TSepFrame() : TDetailFrame(6) {}
  void LoadItem(TCustomQymData* item, bool descriptionOnly) override;
};

// The frames of the items with triggers: the file frames (slots 1 and 2),
// the folder frame (3), the phrase frame's description and triggers (4),
// the variable frame (5) and the automatic-list frame (6). They share the
// description, shortcut and autotext rows with the prefix and postfix
// lists; the others add what their kind has.
class TTriggerFrame : public TDetailFrame {
 public:
  TTriggerFrame(int slot, TEditorSettings& settings);

  void LoadItem(TCustomQymData* item, bool descriptionOnly) override;
  void StoreItem() override;
  void UpdateLayout() override;
  void TakeHotkey(TExShortcut hotkey) override;
  TExitEdit* DescEdit() override { return desc_; }
  TVisualHotkeyEdit* ShortEdit() override { return shortEdit_; }
  TUniCustomEdit* SearchFieldEdit(int field) override;
  TUniComboBox& LeftEdit() { return *leftEdit_; }
  TUniComboBox& RightEdit() { return *rightEdit_; }
  TUniCheckBox& InheritCheck() { return *inheritCheck_; }
  TUniEdit& AbbrevEdit() { return *abbrevEdit_; }
  // `ATextPopup`, the autotext edit's context menu.
  TUniPopupMenu& ATextPopup() { return *aTextPopup_; }
  // Fills the boundary lists once the frame has its place in the window.
  void Prepare();
  // The frame explains its disabled controls itself (`SettingsTabMouseMove`).
  bool NegotiatesHints() const override { return true; }
  bool HintRequested(THintRequest& request) override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The windows of the rows are made as they first show, not with the
  // frame's: the main file's frame in simple mode shows a single label
  // of its two dozen controls (the phrase frame, which lays out rows of
  // its own, makes them all). The controls keep their values without a
  // window, so what the frame loads and stores is the same either way,
  // and a window made later takes its place in the tab order.
  bool MakesChildWindowLater(const TUniWinControl& child) const override;
  void CreateWnd() override;
  // Makes the windows of the shown controls that have none yet.
  void MakeShownWindows();
  // The hints over the disabled controls for the item (`UpdateDisabledHints`).
  void UpdateDisabledHints();
  // A boundary list's hint for its entry (`UpdateTriggerHint`).
  void UpdateListHint(TUniComboBox& list, bool left);
  // Whether the cursor of the request lies on the visible control; the
  // request then holds for the control's area.
  bool CursorOver(THintRequest& request, TUniWinControl* control) const;
  // Which hint the cursor is on: shortcut, trigger or filter hint, or none.
  const std::u16string* HintAt(THintRequest& request);
  // Places the controls for the item, the mode and the window's size.
  virtual void PlaceControls();
  // Places the shortcut and autotext rows from `y` (96 dpi); answers the
  // `y` below them.
  int PlaceTriggerRows(int y, int inner);

  bool IsFileFrame() const { return Slot() <= 2; }
  bool HasOptions() const { return Slot() != 7; }
  bool HasInherit() const { return Slot() <= 3; }
  bool HasInfo() const { return Slot() <= 3; }
  bool HasValues() const { return Slot() == 5; }
  bool HasListOptions() const { return Slot() == 7; }
  // The phrase frame lays out its own application row.
  bool HasAppsLine() const { return Slot() != 7 && Slot() != 4; }
  bool RefineAllowed() const { return hiddenFeatures_ && Slot() != 7; }
  // The folder deciding which rows show: the item itself, or a
  // variable's or phrase's parent.
  const class TCustomQymFolder* TriggerFolder() const;
  bool OptionsFree() const;
  // The rows the constructor makes.
  TUniCheckBox* AddCheck(const wchar_t* name, int number, const wchar_t* english);
  void MakeDescriptionRow();
  void MakeValueRows();
  void MakeTriggerRows();
  void MakeAccessLine();
  void MakeInfoRows();
  void MakeListOptions();
  void MakeAppsLine();
  void FillLists();
  void ListChanged(TUniComboBox& list, bool left);
  void InheritClicked(TUniCheckBox& box);
  void UpdateRemCharEnabled();
  void ShowInfoPage(bool info);
  void ATextPopupPopup(int x, int y);
  void AddATextBtnClick();
  void DefItemClick();
  // The application line: its box, the applications dialog and the text.
  void AllowAppsCheckClick();
  void AppsItemClick();
  void PlaceAppsLine();
  void UpdateAppsLine();
  // The access-rights line: its text and box from the item.
  void UpdateAccessLine();
  void AccessCheckClick();
  void AccessItemClick();
  // Both lines; chosen again when the frame's width changes.
  virtual void UpdateDetailLabels();

  TEditorSettings& settings_;
  TUniLabel* descLbl_;
  TExitEdit* desc_;
  TUniLabel *valueLbl_ = nullptr, *incLbl_ = nullptr;
  TStdSpinEdit *valueEdit_ = nullptr, *incEdit_ = nullptr;
  TUniLabel* shortLbl_;
  TVisualHotkeyEdit* shortEdit_;
  TUniLabel *leadLbl_, *abbrevLbl_, *trailLbl_;
  TUniComboBox *leftEdit_, *rightEdit_;
  TMenuEdit* abbrevEdit_;
  std::unique_ptr<TUniPopupMenu> aTextPopup_;
  TUniMenuItem *addAtextItem_ = nullptr, *defItem_ = nullptr, *showExtItem_ = nullptr;
  TUniCheckBox *caseCheck_ = nullptr, *remCharCheck_ = nullptr, *autoPasteCheck_ = nullptr;
  TUniCheckBox *inheritCheck_ = nullptr, *subsCheck_ = nullptr;
  TUniLabel* infoLbl_ = nullptr;
  TUniMemo* infoMemo_ = nullptr;
  TUniLabel* infoText_ = nullptr;
  TUniGroupBox* optGroup_ = nullptr;
  TUniCheckBox *clearCheck_ = nullptr, *plainCheck_ = nullptr, *trimCheck_ = nullptr;
  TUniLabel* maxLbl_ = nullptr;
  TStdSpinEdit* maxEdit_ = nullptr;
  TUniLabel* infoPage_ = nullptr;  // the Info page of the main file in simple mode
  TUniCheckBox* appsCheck_ = nullptr;
  TClickLabel *appsLbl_ = nullptr, *appsMoreLbl_ = nullptr;
  int appsTop_ = 0;
  TUniCheckBox* accessCheck_ = nullptr;
  TUniLabel* accessLbl_ = nullptr;
  TClickLabel* accessMoreLbl_ = nullptr;
  bool refreshing_ = false;
  std::u16string shortcutHint_, triggerHint_, appsHint_;
  int placedWidth_ = -1;
  std::u16string leftChars_, rightChars_;
  bool mayWrite_ = true;
  bool loading_ = false;
  bool infoShown_ = false;
  bool listsFilled_ = false;
  bool laidOut_ = false;  // an item was loaded: the controls show as they should
};

// The text of the boundary list entry n (language text 135 + n).
std::wstring BoundaryModeText(int n);

}  // namespace qym
