// Menus with UTF-16 captions: the menu bar of a form and popup menus. An
// entry shows its caption, a tab and its shortcut's text in the active
// keyboard layout (written again when the layout changed since); its long
// hint becomes the application's hint while it is selected.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/actions.h"
#include "controls/unicode/shortcuts.h"

namespace qym {

class TUniMenu;
class TUniForm;
class TUniWinControl;

class TUniMenuItem : public IActionClient {
 public:
  using TClickEvent = std::function<void(TUniMenuItem& sender)>;

  explicit TUniMenuItem(std::wstring caption = L"", TShortCut shortCut = scNone, TClickEvent onClick = {});
  ~TUniMenuItem() override;
  TUniMenuItem(const TUniMenuItem&) = delete;
  TUniMenuItem& operator=(const TUniMenuItem&) = delete;

  // Entries below this one (a submenu).
  TUniMenuItem& Add(std::wstring caption, TShortCut shortCut = scNone, TClickEvent onClick = {});
  TUniMenuItem& AddSeparator() { return Add(L"-"); }
  void Delete(int index);
  void Clear();
  int Count() const { return int(items_.size()); }
  TUniMenuItem& Items(int index) const { return *items_.at(size_t(index)); }
  TUniMenuItem* Parent() const { return parent_; }
  bool IsLine() const { return caption_ == L"-"; }

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint) { hint_ = hint; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool value);
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);

  TUniAction* Action() const { return actionLink_.Action(); }
  void SetAction(TUniAction* action) { actionLink_.SetAction(action); }
  TClickEvent OnClick;
  // Runs OnClick, else the action.
  void Click();

  // The command id of the entry in the system's menu.
  UINT Command() const { return command_; }
  // The system's menu of the entries below this one (its menu built when
  // needed); none when the entry has none or is in no menu.
  HMENU SubMenuHandle();
  // The text the system's menu shows: the caption, then a tab and the
  // shortcut's text (not on the menu bar itself).
  std::wstring MenuText() const;

  // IActionClient
  std::u16string ActionClientCaption() const override;
  void SetActionClientCaption(std::u16string_view caption) override;
  std::u16string ActionClientHint() const override;
  void SetActionClientHint(std::u16string_view hint) override;
  void SetActionClientEnabled(bool value) override { SetEnabled(value); }
  void SetActionClientChecked(bool value) override { SetChecked(value); }
  void SetActionClientVisible(bool value) override { SetVisible(value); }
  void SetActionClientShortCut(TShortCut shortCut) override { SetShortCut(shortCut); }
  bool IsSameCaption(std::u16string_view client, std::u16string_view action) const override;
  // The menu the entry belongs to (none while it is in no menu).
  TUniMenu* Menu() const;

 private:
  friend class TUniMenu;
  void Changed();
  bool OnMenuBar() const;

  TUniMenu* menu_ = nullptr;  // set on the root entry only
  TUniMenuItem* parent_ = nullptr;
  std::vector<std::unique_ptr<TUniMenuItem>> items_;
  std::wstring caption_, hint_;
  TShortCut shortCut_ = scNone;
  bool enabled_ = true, checked_ = false, radioItem_ = false, default_ = false, visible_ = true;
  UINT command_ = 0;
  // Where the entry stands in the system's menu (none while not shown).
  HMENU systemMenu_ = nullptr;
  UINT position_ = 0;
  HMENU subMenu_ = nullptr;
  TActionLink actionLink_{*this};
};

class TUniMenu {
 public:
  virtual ~TUniMenu();
  TUniMenu(const TUniMenu&) = delete;
  TUniMenu& operator=(const TUniMenu&) = delete;

  // The entries of the menu (the root entry's children).
  TUniMenuItem& Items() { return *root_; }
  // The system's menu, built when needed.
  HMENU Handle();
  // Builds the system's menu again after a change.
  void Rebuild();
  // Changes to the entries between these build the system's menu once, at
  // the end, instead of once each (TUniMenuUpdate holds them).
  void BeginUpdate() { ++updating_; }
  void EndUpdate();
  // Writes the entries' texts where the system's menu shows another one
  // (after a keyboard layout change), and brings actions up to date.
  void RefreshTexts();
  virtual bool IsMainMenu() const = 0;

 protected:
  TUniMenu();
  virtual void Rebuilt() {}
  void DestroyHandle();

  HMENU handle_ = nullptr;

 private:
  friend class TUniMenuItem;
  void Build(TUniMenuItem& parent, HMENU into);
  void Changed();

  std::unique_ptr<TUniMenuItem> root_;
  uintptr_t layout_ = 0;
  bool building_ = false;
  int updating_ = 0;
  bool changedMeanwhile_ = false;
};

// Holds a menu's changes (BeginUpdate) for as long as it lives; a null
// menu is none.
class TUniMenuUpdate {
 public:
  explicit TUniMenuUpdate(TUniMenu* menu) : menu_(menu) {
    if (menu_) menu_->BeginUpdate();
  }
  ~TUniMenuUpdate() {
    if (menu_) menu_->EndUpdate();
  }
  TUniMenuUpdate(const TUniMenuUpdate&) = delete;
  TUniMenuUpdate& operator=(const TUniMenuUpdate&) = delete;

 private:
  TUniMenu* menu_;
};

// The menu bar of a form.
class TUniMainMenu : public TUniMenu {
 public:
  TUniMainMenu() = default;
  ~TUniMainMenu() override;
  bool IsMainMenu() const override { return true; }
  void AttachForm(TUniForm& form);
  void DetachForm(TUniForm& form);

 protected:
  void Rebuilt() override;

 private:
  TUniForm* form_ = nullptr;
};

// A menu shown at a point; the chosen entry's click comes afterwards as a
// message.
class TUniPopupMenu : public TUniMenu {
 public:
  bool IsMainMenu() const override { return false; }
  // Shows the menu at the screen point and returns when it closed.
  void Popup(int x, int y);
  // The control the menu was shown for.
  TUniWinControl* PopupComponent = nullptr;
  std::function<void(TUniPopupMenu&)> OnPopup;
};

// What the active form hears of the popup menus: a menu
// loop starts, a menu closed, the loop ends. The menu message's parameters
// come with them.
inline constexpr UINT WM_PopupListClosed = 0xAFFF;
inline constexpr UINT WM_PopupListEnterLoop = 0xAFFE;
inline constexpr UINT WM_PopupListExitLoop = 0xAFFD;

// The entry of a command id or of a submenu; nullptr when none.
TUniMenuItem* FindMenuItem(UINT command);
TUniMenuItem* FindMenuItemBySubMenu(HMENU subMenu);
// Before a menu of the layer opens: its texts and actions brought up to
// date.
void RefreshMenuTexts(HMENU popup);
// WM_MENUSELECT: the selected entry's long hint becomes the application's
// hint (none when the menu closed).
void MenuSelectHint(WPARAM wParam, LPARAM lParam);

}  // namespace qym
