/*
 * Mirrors trees of menu entries into Win32 menus and leads the system's menu messages back to the
 * entries. An entry registers its command id when constructed, and Build registers the handle of
 * each menu it fills, so a message carrying just an id or a handle can be traced to its entry. A
 * change to a caption, shortcut or state climbs to the root entry and rebuilds the whole system
 * menu, unless none is built yet or an update holds it back. Popup menus send their messages to
 * one shared window. The registry holds plain pointers, so entries remove themselves when
 * destroyed.
 */
#include "controls/unicode/uni_menus.h"

#include <map>

#include "base/base_errors.h"
#include "base/sys_error.h"
#include "controls/unicode/captions.h"
#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_forms.h"

namespace qym {
namespace {

// Command ids of the entries shown, and the submenus, across the process.
struct TMenuRegistry {
  std::map<UINT, TUniMenuItem*> commands;
  // Includes the top-level handle of a menu, under its root entry, so that RefreshMenuTexts can
  // start from a popup menu itself.
  std::map<HMENU, TUniMenuItem*> subMenus;
  UINT next = 0x1000;

  // The range 0x1000 to 0xEFFF has 0xE000 values, so the loop tries each id once before giving up.
  // An id that was given back is not handed out again until the counter has come round to it.
  UINT Allocate(TUniMenuItem* item) {
    // Ids stay below the system's own commands (0xF000 and up).
    for (UINT tries = 0; tries < 0xE000; ++tries) {
      const UINT id = next;
      next = next >= 0xEFFF ? 0x1000 : next + 1;
      if (!commands.count(id)) {
        commands[id] = item;
        return id;
      }
    }
    throw EOSError(ERROR_NOT_ENOUGH_MEMORY, "Too many menu entries");
  }
};

// An entry's constructor calls this, so the registry is complete before the entry is, and static
// entries are destroyed before it.
TMenuRegistry& Registry() {
  static TMenuRegistry registry;
  return registry;
}

// Tells the active form of the program (when there is one) what the popup
// menus do, with the menu message's own parameters.
void PerformOnActiveForm(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (TUniForm* form = TUniForm::FromHandle(GetActiveWindow())) SendMessageW(form->Handle(), msg, wParam, lParam);
}

// The window that owns popup menus while they are shown: their commands,
// selections and openings come to it, and the active form hears when a
// menu loop starts, when a menu closes and when the loop ends.
class TUniPopupList final : public TUniWinControl {
 public:
  std::wstring ClassName() const override { return L"TUniPopupList"; }

 protected:
  void CreateParams(TCreateParams& params) override {
    params.SystemClass.clear();
    params.Style = WS_POPUP;
    params.ExStyle = WS_EX_TOOLWINDOW;
  }
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_COMMAND:
        // A zero lParam marks a command from a menu; controls send their window handle there.
        if (!lParam)
          if (TUniMenuItem* item = FindMenuItem(LOWORD(wParam))) {
            item->Click();
            return 0;
          }
        break;
      case WM_MENUSELECT:
        MenuSelectHint(wParam, lParam);
        // This pair of values is how the system reports a closed menu. MenuSelectHint has already
        // cleared the hint by then.
        if (HIWORD(wParam) == 0xFFFF && lParam == 0) PerformOnActiveForm(WM_PopupListClosed, wParam, lParam);
        break;
      case WM_INITMENUPOPUP:
        RefreshMenuTexts(reinterpret_cast<HMENU>(wParam));
        break;
      case WM_ENTERMENULOOP:
        PerformOnActiveForm(WM_PopupListEnterLoop, wParam, lParam);
        break;
      case WM_EXITMENULOOP:
        PerformOnActiveForm(WM_PopupListExitLoop, wParam, lParam);
        break;
      default:
        break;
    }
    return TUniWinControl::WndProc(msg, wParam, lParam);
  }
};

TUniPopupList& PopupList() {
  static TUniPopupList list;
  return list;
}

}  // namespace

TUniMenuItem* FindMenuItem(UINT command) {
  auto& commands = Registry().commands;
  auto found = commands.find(command);
  return found == commands.end() ? nullptr : found->second;
}

TUniMenuItem* FindMenuItemBySubMenu(HMENU subMenu) {
  auto& subMenus = Registry().subMenus;
  auto found = subMenus.find(subMenu);
  return found == subMenus.end() ? nullptr : found->second;
}

void MenuSelectHint(WPARAM wParam, LPARAM lParam) {
  const UINT flags = HIWORD(wParam);
  TUniMenuItem* item = nullptr;
  // For an entry that opens a submenu the low word is its position, not its command id, so the
  // entry is found through the submenu's handle.
  if (lParam && flags != 0xFFFF)
    item = (flags & MF_POPUP) ? FindMenuItemBySubMenu(GetSubMenu(reinterpret_cast<HMENU>(lParam), LOWORD(wParam)))
                              : FindMenuItem(LOWORD(wParam));
  Application().SetHint(item ? ToW(WideGetLongHint(FromW(item->Hint()))) : L"");
}

void RefreshMenuTexts(HMENU popup) {
  // Climbing to the root means that opening any submenu refreshes the whole menu. Menus not built
  // here, such as a window's system menu, are not in the registry and are left alone.
  if (TUniMenuItem* item = FindMenuItemBySubMenu(popup)) {
    while (item->Parent()) item = item->Parent();
    if (TUniMenu* menu = item->Menu()) menu->RefreshTexts();
  }
}

// ------------------------------------------------------------------ item

TUniMenuItem::TUniMenuItem(std::wstring caption, TShortCut shortCut, TClickEvent onClick)
    : OnClick(std::move(onClick)), caption_(std::move(caption)), shortCut_(shortCut) {
  command_ = Registry().Allocate(this);
}

TUniMenuItem::~TUniMenuItem() {
  items_.clear();
  Registry().commands.erase(command_);
  // Rebuild calls Menu() on the entries in this map, so a destroyed entry must not stay in it.
  if (subMenu_) Registry().subMenus.erase(subMenu_);
}

TUniMenu* TUniMenuItem::Menu() const {
  const TUniMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  return root->menu_;
}

// True for direct children of a main menu's root: a File entry has the root as its parent and no
// grandparent, while an Open entry below File has one.
bool TUniMenuItem::OnMenuBar() const {
  const TUniMenu* menu = Menu();
  return menu && menu->IsMainMenu() && parent_ && !parent_->parent_;
}

void TUniMenuItem::Changed() {
  if (TUniMenu* menu = Menu()) menu->Changed();
}

// The parent is set before Changed, which finds the menu through it. The returned reference stays
// valid when more entries are added, because the vector moves the owning pointers and not the
// entries.
TUniMenuItem& TUniMenuItem::Add(std::wstring caption, TShortCut shortCut, TClickEvent onClick) {
  auto item = std::make_unique<TUniMenuItem>(std::move(caption), shortCut, std::move(onClick));
  item->parent_ = this;
  items_.push_back(std::move(item));
  Changed();
  return *items_.back();
}

// The index must lie between 0 and Count() - 1. The entry and those below it leave the registry
// before the rebuild.
void TUniMenuItem::Delete(int index) {
  items_.erase(items_.begin() + index);
  Changed();
}

void TUniMenuItem::Clear() {
  items_.clear();
  Changed();
}

// As in the setters below, an equal value returns early, since each real change costs a rebuild of
// the whole menu.
void TUniMenuItem::SetCaption(const std::wstring& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed();
}

void TUniMenuItem::SetShortCut(TShortCut shortCut) {
  if (shortCut == shortCut_) return;
  shortCut_ = shortCut;
  Changed();
}

void TUniMenuItem::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Changed();
}

void TUniMenuItem::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  Changed();
}

void TUniMenuItem::SetRadioItem(bool value) {
  if (value == radioItem_) return;
  radioItem_ = value;
  Changed();
}

void TUniMenuItem::SetDefault(bool value) {
  if (value == default_) return;
  default_ = value;
  Changed();
}

void TUniMenuItem::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed();
}

void TUniMenuItem::Click() {
  if (OnClick) {
    OnClick(*this);
    return;
  }
  actionLink_.Execute();
}

std::wstring TUniMenuItem::MenuText() const {
  std::wstring text = caption_;
  if (shortCut_ != scNone && items_.empty() && !OnMenuBar()) {
    const std::u16string keys = WideShortCutToText(shortCut_);
    if (!keys.empty()) text += L"\t" + ToW(keys);
  }
  return text;
}

HMENU TUniMenuItem::SubMenuHandle() {
  if (items_.empty()) return nullptr;
  TUniMenu* menu = Menu();
  if (!menu) return nullptr;
  // Called for its side effect: Build fills in subMenu_ while it creates the system's menu.
  menu->Handle();
  return subMenu_;
}

std::u16string TUniMenuItem::ActionClientCaption() const { return FromW(caption_); }
void TUniMenuItem::SetActionClientCaption(std::u16string_view caption) { SetCaption(ToW(caption)); }
std::u16string TUniMenuItem::ActionClientHint() const { return FromW(hint_); }
// No Changed here, because the system's menu does not contain the hint.
void TUniMenuItem::SetActionClientHint(std::u16string_view hint) { hint_ = ToW(hint); }

bool TUniMenuItem::IsSameCaption(std::u16string_view client, std::u16string_view action) const {
  return WideSameCaption(client, action);
}

// ------------------------------------------------------------------ menu

TUniMenu::TUniMenu() : root_(std::make_unique<TUniMenuItem>()) { root_->menu_ = this; }

// Destroying the handle takes the attached submenus with it. The registrations go afterwards, when
// root_ is destroyed as a member.
TUniMenu::~TUniMenu() { DestroyHandle(); }

void TUniMenu::DestroyHandle() {
  if (!handle_) return;
  DestroyMenu(handle_);
  handle_ = nullptr;
}

HMENU TUniMenu::Handle() {
  if (!handle_) {
    // IsMainMenu is pure virtual in this class, so Handle must not be called from its constructor
    // or destructor.
    handle_ = IsMainMenu() ? CreateMenu() : CreatePopupMenu();
    if (!handle_) RaiseLastOSError();
    // Keeps a change made during the build from starting a rebuild of the half-filled menu.
    building_ = true;
    Build(*root_, handle_);
    building_ = false;
    layout_ = KeyboardLayout().LayoutId();
  }
  return handle_;
}

void TUniMenu::Build(TUniMenuItem& parent, HMENU into) {
  Registry().subMenus[into] = &parent;
  parent.subMenu_ = into;
  UINT position = 0;
  bool lineLast = true;  // no line at the top
  for (size_t i = 0; i < parent.items_.size(); ++i) {
    TUniMenuItem& item = *parent.items_[i];
    // Cleared before the entry can be skipped, so RefreshTexts passes over entries that are not
    // shown.
    item.systemMenu_ = nullptr;
    if (!item.visible_) continue;
    if (item.IsLine()) {
      // Lines that would stand first, last or twice are not shown.
      bool anyAfter = false;
      for (size_t j = i + 1; j < parent.items_.size() && !anyAfter; ++j)
        anyAfter = parent.items_[j]->visible_ && !parent.items_[j]->IsLine();
      // The entries "-", Open, "-", "-", Exit, "-" become Open, one line and Exit: the first finds
      // lineLast true, the third line follows a shown one, and the last has nothing after it.
      if (lineLast || !anyAfter) continue;
    }
    const std::wstring text = item.MenuText();
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    info.wID = item.command_;
    info.fType = item.IsLine() ? MFT_SEPARATOR : MFT_STRING | (item.radioItem_ ? MFT_RADIOCHECK : 0);
    info.fState = (item.enabled_ ? MFS_ENABLED : MFS_DISABLED) | (item.checked_ ? MFS_CHECKED : 0) |
                  (item.default_ ? MFS_DEFAULT : 0);
    if (!item.IsLine()) {
      info.fMask |= MIIM_STRING;
      info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    }
    if (!item.items_.empty()) {
      HMENU sub = CreatePopupMenu();
      Build(item, sub);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub;
    }
    if (!InsertMenuItemW(into, position, TRUE, &info)) RaiseLastOSError();
    item.systemMenu_ = into;
    // Counts shown entries alone, so it falls behind the index i once an entry is skipped: with
    // entry 1 hidden, entry 2 gets position 1.
    item.position_ = position++;
    lineLast = item.IsLine();
  }
}

void TUniMenu::Changed() {
  if (updating_ > 0) {
    changedMeanwhile_ = true;
    return;
  }
  if (handle_ && !building_) Rebuild();
}

// Updates nest, and the outermost one rebuilds. With two open, the first call lowers the count to
// 1 and returns; the second reaches 0 and rebuilds once if anything changed.
void TUniMenu::EndUpdate() {
  if (--updating_ > 0 || !changedMeanwhile_) return;
  changedMeanwhile_ = false;
  if (handle_ && !building_) Rebuild();
}

void TUniMenu::Rebuild() {
  // The submenus of the old menu go with it.
  for (auto it = Registry().subMenus.begin(); it != Registry().subMenus.end();)
    it = it->second->Menu() == this ? Registry().subMenus.erase(it) : std::next(it);
  // The old handles leave the map first, because the system may give the same values to the menus
  // built next.
  DestroyHandle();
  Handle();
  Rebuilt();
}

void TUniMenu::RefreshTexts() {
  if (!handle_) return;
  const uintptr_t layout = KeyboardLayout().LayoutId();
  const bool layoutChanged = layout != layout_;
  layout_ = layout;
  std::vector<TUniMenuItem*> pending{root_.get()};
  while (!pending.empty()) {
    TUniMenuItem* item = pending.back();
    pending.pop_back();
    for (const auto& child : item->items_) pending.push_back(child.get());
    // An update may change the entry and so rebuild the menu, which is why systemMenu_ and
    // position_ are read after it. The stack holds plain pointers, so an update must not delete
    // entries of this menu.
    if (TUniAction* action = item->Action()) action->Update();
    if (!layoutChanged || !item->systemMenu_ || item->IsLine()) continue;
    const std::wstring text = item->MenuText();
    // A text over 511 characters comes back cut, compares as different and is simply written
    // again.
    wchar_t current[512] = {};
    GetMenuStringW(item->systemMenu_, item->position_, current, 512, MF_BYPOSITION);
    if (text == current) continue;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    if (!SetMenuItemInfoW(item->systemMenu_, item->position_, TRUE, &info)) RaiseLastOSError();
  }
}

// -------------------------------------------------------------- main menu

TUniMainMenu::~TUniMainMenu() {
  if (form_) form_->SetMenu(nullptr);
}

void TUniMainMenu::AttachForm(TUniForm& form) {
  form_ = &form;
  ::SetMenu(form.Handle(), Handle());
}

void TUniMainMenu::DetachForm(TUniForm& form) {
  // A form that no longer holds this menu cannot take it away from the form that does.
  if (form_ != &form) return;
  if (form.Handle()) ::SetMenu(form.Handle(), nullptr);
  form_ = nullptr;
}

void TUniMainMenu::Rebuilt() {
  if (!form_ || !form_->Handle()) return;
  ::SetMenu(form_->Handle(), handle_);
  DrawMenuBar(form_->Handle());
}

// ------------------------------------------------------------- popup menu

void TUniPopupMenu::Popup(int x, int y) {
  // Runs before Handle(), so entries the handler adds or changes are already in the menu that
  // opens.
  if (OnPopup) OnPopup(*this);
  HWND owner = PopupList().Handle();
  TrackPopupMenuEx(Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, owner, nullptr);
  // The chosen entry's click is on its way as a message.
  PostMessageW(owner, WM_NULL, 0, 0);
}

}  // namespace qym
